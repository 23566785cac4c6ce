#pragma once
// The descriptor calls behind NewFile, one set for each system
// (new_file_posix.cpp, new_file_windows.cpp); each sets errno when it fails.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tw::platform::detail {

// Creates path exclusively for writing, owner read/write, not inherited by
// child processes; the descriptor or -1.
int openNewFile(const std::filesystem::path& path);
// Writes a first part of data (an interrupted call is retried); the count
// written or -1.
long long writeSome(int fd, std::string_view data);
// Flushes what was written to fd down to the disk; 0 or -1.
int syncFile(int fd);
// Releases fd, also when it reports an error; 0 or -1.
int closeFile(int fd);

}  // namespace tw::platform::detail
