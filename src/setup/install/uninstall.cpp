#include "setup/install/uninstall.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "core/strings.hpp"
#include "platform/paths.hpp"
#include "setup/install/install_copy.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/install/shortcuts.hpp"
#include "setup/install/uninstall_cleanup.hpp"
#include "setup/modes.hpp"
#include "setup/system/dialog.hpp"
#include "setup/system/reg.hpp"

namespace fs = std::filesystem;

namespace tw::setup {

namespace {

const char* const kCaption = "TideWhistle Radio Uninstall";
const char* const kOtherFiles[] = {"brand.ico",        "brand.svg", "brand.png",    "brand.jpg",
                                   "brand-source.txt", kHlsFile,    kHlsLicenseFile};

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec).lexically_normal() ==
           fs::weakly_canonical(b, ec).lexically_normal();
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// What of the installation is still there after the removal: file names,
// then the entry. An entry that cannot be looked up counts as left.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> left;
    if (present(folder / kPlayerFile)) left.emplace_back(kPlayerFile);
    for (const char* name : kOtherFiles)
        if (present(folder / name)) left.emplace_back(name);
    auto entry = regKeyExists(kUninstallKey);
    if (!entry || *entry) left.emplace_back("the uninstall entry");
    return left;
}

// Whether the folder holds the installation that the uninstall entry names.
// Without an entry (an earlier run removed it and left files) the standard
// install directory still counts as one; a copy of the uninstaller anywhere
// else must not take the entry and the shortcuts from the installation.
bool installedThere(const UninstallTarget& target) {
    auto location = regValue(kUninstallKey, "InstallLocation");
    if (!location) return false;
    if (*location) return sameFolder(pathFromText(**location), target.folder);
    return !target.installDir.empty() && sameFolder(target.installDir, target.folder);
}

// Says what stopped the removal of the player; with the player running the
// user closes it and runs the uninstaller again, which is no failure.
tw::Status playerStays(const FileError& e) {
    switch (e.obstacle) {
        case Obstacle::inUse:
            dialog("Close TideWhistle Radio before uninstalling.", kCaption, kStyleError);
            return {};
        case Obstacle::notAFile:
            dialog(e.error.text, kCaption, kStyleError);
            return e.error;
        case Obstacle::other:
            break;
    }
    const std::string text = "TideWhistle Radio could not be removed: " + e.error.text;
    dialog(text, kCaption, kStyleError);
    return Error{text};
}

}  // namespace

UninstallTarget uninstallTarget(const fs::path& folder, const fs::path& setupExe,
                                const fs::path& installDir) {
    if (installDir.empty() || iequals(pathText(setupExe.filename()), kUninstallerFile) ||
        sameFolder(folder, installDir))
        return {folder, setupExe, installDir};
    return {installDir, installDir / kUninstallerFile, installDir};
}

tw::Status uninstallFrom(const UninstallTarget& target, int cleanupDelaySeconds) {
    // Run from elsewhere over a folder without an installation, nothing can
    // be removed; saying so beats reporting a removal.
    if ((!present(target.exe) && !present(target.folder / kPlayerFile)) ||
        !installedThere(target)) {
        const std::string text =
            "TideWhistle Radio is not installed in " + pathText(target.folder) + ".";
        dialog(text, kCaption, kStyleError);
        return Error{text};
    }
    if (dialog("Remove TideWhistle Radio? Your favorites and listening history will be kept.",
               kCaption, kStyleQuestion) != kAnswerYes)
        return {};
    // A running player keeps its file; then nothing at all is removed.
    if (auto failed = deleteFile(target.folder / kPlayerFile)) return playerStays(*failed);
    for (const char* name : kOtherFiles) (void)deleteFile(target.folder / name);
    removeShortcuts();
    (void)reg({"delete", kUninstallKey, "/f"});

    // Only what is really gone is reported as removed. With something left
    // the uninstaller stays too, so that it can be run again.
    if (auto left = leftovers(target.folder); !left.empty()) {
        std::string text = "TideWhistle Radio could not be removed completely. Still there: ";
        for (std::size_t i = 0; i < left.size(); ++i) text += (i ? ", " : "") + left[i];
        text += ".";
        dialog(text, kCaption, kStyleError);
        return Error{text};
    }
    dialog("TideWhistle Radio was removed.", kCaption, kStyleInfo);
    startCleanup(target.exe, target.folder, cleanupDelaySeconds);
    return {};
}

tw::Status uninstall(const fs::path& folder, const fs::path& setupExe) {
    std::string local = platform::localAppData();
    fs::path installDir = local.empty() ? fs::path() : installDirFor(local);
    return uninstallFrom(uninstallTarget(folder, setupExe, installDir), 2);
}

}  // namespace tw::setup
