#pragma once
// The process log: "2026/12/18 21:04:58 message" lines, serialised, into
// radio.log once opened, else standard error.
#include <filesystem>
#include <string_view>

namespace tw::log {

// Opens the file for appending (created 0600). False when it cannot be opened;
// logging then stays on standard error.
bool openFile(const std::filesystem::path& path);
void closeFile();
void line(std::string_view message);

}  // namespace tw::log
