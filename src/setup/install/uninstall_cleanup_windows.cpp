#include "platform/process.hpp"
#include "setup/install/uninstall_cleanup.hpp"

namespace tw::setup {

namespace {
platform::ProcessOptions hidden() {
    platform::ProcessOptions o;
    o.hidden = true;
    return o;
}
}  // namespace

void startCleanup(const std::filesystem::path& exe, const std::filesystem::path& folder,
                  int delaySeconds) {
    // Given to PowerShell as it is: no error-preference prefix, not waited for.
    auto powershell = platform::findOnPath("powershell.exe");
    if (!powershell) return;
    (void)platform::startDetached(
        *powershell,
        {"-NoProfile", "-NonInteractive", "-Command", cleanupCommand(exe, folder, delaySeconds)},
        hidden());
}

}  // namespace tw::setup
