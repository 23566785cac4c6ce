#pragma once
// One installation at a time: a lock file beside the install directory,
// held while the files are copied into place and the entry is written.
#include <chrono>
#include <filesystem>

#include "core/result.hpp"
#include "platform/file_lock.hpp"

namespace tw::setup {

// "<install folder name>.lock" in the install directory's parent.
std::filesystem::path installLockPath(const std::filesystem::path& installDir);

// Waits up to wait for the lock while another holds it; then fails with
// "Another installation is running.". A lock file that cannot be made at all
// (a folder this user may not write) fails at once with "Could not write in
// <parent>: <cause>".
Result<platform::FileLock> takeInstallLock(const std::filesystem::path& installDir,
                                           std::chrono::milliseconds wait);

}  // namespace tw::setup
