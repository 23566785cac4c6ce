#include "setup/install/uninstall.hpp"

#include <system_error>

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

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec).lexically_normal() ==
           fs::weakly_canonical(b, ec).lexically_normal();
}

}  // namespace

UninstallTarget uninstallTarget(const fs::path& folder, const fs::path& setupExe,
                                const fs::path& installDir) {
    if (installDir.empty() || sameFolder(folder, installDir)) return {folder, setupExe};
    return {installDir, installDir / kUninstallerFile};
}

void uninstallFrom(const UninstallTarget& target, int cleanupDelaySeconds) {
    if (dialog("Remove TideWhistle Radio? Your favorites and listening history will be kept.",
               kCaption, kStyleQuestion) != kAnswerYes)
        return;
    // A running player keeps its file; then nothing at all is removed.
    if (!deleteFile(target.folder / kPlayerFile)) {
        dialog("Close TideWhistle Radio before uninstalling.", kCaption, kStyleError);
        return;
    }
    for (const char* name : {"brand.ico", "brand.svg", "brand.png", "brand.jpg", "brand-source.txt",
                             kHlsFile, kHlsLicenseFile})
        (void)deleteFile(target.folder / name);
    removeShortcuts();
    (void)reg({"delete", kUninstallKey, "/f"});
    dialog("TideWhistle Radio was removed.", kCaption, kStyleInfo);
    startCleanup(target.exe, target.folder, cleanupDelaySeconds);
}

void uninstall(const fs::path& folder, const fs::path& setupExe) {
    std::string local = platform::localAppData();
    fs::path installDir = local.empty() ? fs::path() : installDirFor(local);
    uninstallFrom(uninstallTarget(folder, setupExe, installDir), 2);
}

}  // namespace tw::setup
