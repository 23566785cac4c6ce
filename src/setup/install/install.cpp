#include "setup/install/install.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "platform/termination.hpp"
#include "setup/download/download_audio.hpp"
#include "setup/icon/brand.hpp"
#include "setup/install/install_copy.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/install/install_lock.hpp"
#include "setup/install/payload.hpp"
#include "setup/install/shortcuts.hpp"
#include "setup/pe/exe_icon.hpp"
#include "setup/system/reg.hpp"

namespace fs = std::filesystem;

namespace tw::setup {

namespace {

const fs::perms kProgramMode = fs::perms(0755);

Status createInstallDir(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    // Each missing folder is made 0755 whatever the umask says.
    fs::path missing = dir;
    std::vector<fs::path> made;
    while (!missing.empty() && !fs::exists(missing, ec)) {
        made.push_back(missing);
        if (missing == missing.parent_path()) break;
        missing = missing.parent_path();
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        fs::create_directory(*it, ec);
        if (ec) return Error{"mkdir " + pathText(*it) + ": " + ec.message()};
        fs::permissions(*it, kProgramMode, fs::perm_options::replace, ec);
    }
    if (!fs::is_directory(dir, ec))
        return Error{"mkdir " + pathText(dir) + ": " + "Not a directory"};
    return {};
}

// What an ending from outside must take along besides the staging folder:
// the install lock's file while this worker holds it (Linux keeps the file
// of a lock whose holder died; Windows deletes it with the last handle).
class HeldLock {
  public:
    void set(std::optional<fs::path> file) {
        std::lock_guard<std::mutex> lock(mu_);
        file_ = std::move(file);
    }
    void removeFile() {
        std::lock_guard<std::mutex> lock(mu_);
        std::error_code ec;
        if (file_) fs::remove(*file_, ec);
    }

  private:
    std::mutex mu_;
    std::optional<fs::path> file_;
};

// Marks the lock file as this worker's while it lives; made after the lock,
// so that it lets go first.
class LockNote {
  public:
    LockNote(HeldLock& held, fs::path file) : held_(held) { held_.set(std::move(file)); }
    ~LockNote() { held_.set(std::nullopt); }
    LockNote(const LockNote&) = delete;
    LockNote& operator=(const LockNote&) = delete;

  private:
    HeldLock& held_;
};

}  // namespace

tw::Status install(const SetupConfig& config, const fs::path& installDir, const fs::path& setupExe,
                   bool desktop) {
    auto staging = StagingFolder::create();
    if (!staging) return staging.error();
    const fs::path& stage = staging->path();
    auto held = std::make_shared<HeldLock>();
    // Ended from outside (Ctrl+C, a closed terminal, kill), the worker still
    // takes its staging folder with it. The work may still be writing there,
    // so the removal is tried more than once.
    platform::OnTermination removeStage([stage, held] {
        std::error_code ec;
        for (int attempt = 0; attempt < 5 && fs::exists(stage, ec); ++attempt)
            fs::remove_all(stage, ec);
        held->removeFile();
    });

    // Nothing reaches the install directory before the library is verified.
    if (auto st = downloadAudio(config, stage); !st)
        return Error{
            "Could not download the audio component. Check your internet connection and try "
            "again.\n" +
            st.error().text};

    if (auto st = createInstallDir(installDir); !st) return st;

    const fs::path stagedPlayer = stage / kPlayerFile;
    if (auto st = writeFileBytes(stagedPlayer, playerPayload(), kProgramMode); !st) return st;

    const fs::path installedPlayer = installDir / kPlayerFile;
    fs::path iconLocation = installedPlayer;
    if (brand(config, installDir)) {
        iconLocation = installDir / kBrandIcoFile;
        // Best effort: without the stamp the player keeps the generic icon.
        if (auto ico = readFileBytes(iconLocation)) (void)setExeIcon(stagedPlayer, *ico);
    }

    auto self = readFileBytes(setupExe);
    if (!self) return self.error();
    if (auto st = writeFileBytes(stage / kUninstallerFile, *self, kProgramMode); !st) return st;

    // Held to the end: a second install waits while this one copies and
    // writes the entry.
    auto lock = takeInstallLock(installDir, config.installLockWait);
    if (!lock) return lock.error();
    LockNote note(*held, installLockPath(installDir));
    if (auto st = copyAllIntoPlace(stage, installDir, copiedFiles()); !st) return st;

    if (auto st = createShortcuts({installedPlayer, installDir, iconLocation}, desktop); !st)
        return st;

    for (const auto& [name, data] :
         uninstallEntryValues(installDir, iconLocation, config.makerHome))
        if (auto st = reg(regAddArgs(name, data)); !st) return st;
    return {};
}

}  // namespace tw::setup
