#pragma once
// Removes what the install procedure created, after asking, and keeps the
// user's library in the player's data directory.
#include <filesystem>

#include "core/result.hpp"

namespace tw::setup {

// folder is the folder of the running executable setupExe. An error (the
// process then ends with status 1) when the installation is not there or
// something of it was left; the user has been told either way.
tw::Status uninstall(const std::filesystem::path& folder, const std::filesystem::path& setupExe);

struct UninstallTarget {
    std::filesystem::path folder;  // what to clean
    std::filesystem::path exe;     // the uninstaller the clean-up deletes
    // The standard install directory ("" when unknown): the folder that is
    // taken for the installation when no uninstall entry names one.
    std::filesystem::path installDir;
};

// The installed uninstaller (a program with the uninstaller's file name)
// works on its own folder, whatever the environment says the install
// directory is. Any other program given --uninstall (the downloaded setup
// program) removes the installation in installDir instead, unless it runs
// from there: it never deletes files beside itself, nor its own file.
UninstallTarget uninstallTarget(const std::filesystem::path& folder,
                                const std::filesystem::path& setupExe,
                                const std::filesystem::path& installDir);

// uninstall() with the target already chosen and the clean-up's pause given.
// Only the folder that the uninstall entry's InstallLocation names (or, with
// no entry, the standard install directory) is uninstalled; any other is
// "not installed", and nothing is removed.
tw::Status uninstallFrom(const UninstallTarget& target, int cleanupDelaySeconds);

}  // namespace tw::setup
