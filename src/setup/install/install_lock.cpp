/*
 * Serialises installations by polling a lock file beside the install directory until it is free or
 * the deadline passes.
 */
#include "setup/install/install_lock.hpp"

#include <thread>

#include "setup/install/install_layout.hpp"

namespace tw::setup {

namespace fs = std::filesystem;

fs::path installLockPath(const fs::path& installDir) {
    fs::path name = installDir.filename();
    // Appended, not swapped for an extension: "radio.v2" gives "radio.v2.lock".
    name += ".lock";
    return installDir.parent_path() / name;
}

Result<platform::FileLock> takeInstallLock(const fs::path& installDir,
                                           std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    const fs::path path = installLockPath(installDir);
    for (;;) {
        auto lock = platform::tryLock(path);
        if (!lock)
            return wrapError("Could not write in " + pathText(installDir.parent_path()) + ": ",
                             lock.error());
        // An error above means the file is unusable; an empty value means another holder, so
        // polling continues.
        if (*lock) return std::move(**lock);
        // Checked after an attempt, so a wait of zero still tries once.
        if (std::chrono::steady_clock::now() >= until)
            return Error{"Another installation is running."};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace tw::setup
