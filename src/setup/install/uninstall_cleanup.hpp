#pragma once
// The clean-up that outlives the uninstaller: after a pause it deletes the
// uninstaller's file and then its folder, when nothing else is left in it.
#include <filesystem>
#include <string>

namespace tw::setup {

// The PowerShell command of the clean-up (Windows).
std::string cleanupCommand(const std::filesystem::path& exe, const std::filesystem::path& folder,
                           int delaySeconds = 2);

// Starts the clean-up detached and hidden; a failure to start is ignored.
void startCleanup(const std::filesystem::path& exe, const std::filesystem::path& folder,
                  int delaySeconds = 2);

}  // namespace tw::setup
