#pragma once
// Whole-file replacement: the bytes go to a fresh temporary file beside the
// target, which is then renamed over it, so a reader sees either the complete
// old file or the complete new one.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tw {

// Prefix of the temporary file's name; a random unsigned 32-bit number follows.
inline constexpr std::string_view kSavePrefix = ".save-";

// Stores bytes at target, flushed to the disk before the rename and the
// folder after it, so that a power cut leaves the old file or the new one.
// On failure the temporary file is gone and the previous target, if any, is
// untouched; a full disk fails with ErrorKind::diskFull.
Status writeAtomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tw
