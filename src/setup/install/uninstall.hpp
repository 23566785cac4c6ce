#pragma once
// Removes what the install procedure created, after asking, and keeps the
// user's library in the player's data directory.
#include <filesystem>

namespace tw::setup {

// folder is the folder of the running executable setupExe.
void uninstall(const std::filesystem::path& folder, const std::filesystem::path& setupExe);

struct UninstallTarget {
    std::filesystem::path folder;  // what to clean
    std::filesystem::path exe;     // the uninstaller the clean-up deletes
};

// A run from the install directory works on its own folder. A run from any
// other folder (the downloaded setup program given --uninstall, or a copy of
// the uninstaller) removes the installation in installDir instead: it never
// deletes files beside itself, nor its own file.
UninstallTarget uninstallTarget(const std::filesystem::path& folder,
                                const std::filesystem::path& setupExe,
                                const std::filesystem::path& installDir);

// uninstall() with the target already chosen and the clean-up's pause given.
void uninstallFrom(const UninstallTarget& target, int cleanupDelaySeconds);

}  // namespace tw::setup
