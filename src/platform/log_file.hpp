#pragma once
// The process log's file: append-only.
#include <filesystem>
#include <string_view>

namespace tw::platform {

// Opens path for appending, write-only, creating it when missing (owner
// read/write). An invalid handle (-1) when it cannot be opened.
long long openLogFile(const std::filesystem::path& path);
void closeLogFile(long long handle);
// Writes all of data to the file, or to standard error for handle -1.
// Failures are ignored.
void writeLog(long long handle, std::string_view data);

}  // namespace tw::platform
