#pragma once
// Putting a finished file in place of another so that the change survives a
// power cut, not only a crash of the program.
#include <filesystem>

#include "core/result.hpp"

namespace tw::platform {

// Renames from to to, replacing a file there. On Windows the move is written
// through to the disk (MOVEFILE_WRITE_THROUGH) before it returns.
Status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries (a rename in it) to the disk: fsync of the
// folder on POSIX; nothing on Windows, where replaceFile has done it.
Status flushFolder(const std::filesystem::path& folder);

}  // namespace tw::platform
