// The setup program for the Wine tests, never installed: the real modes of
// the Windows build (the PowerShell wizard, the worker, the uninstaller)
// wired to the fake outside services named by TW_TEST_REGISTRY and
// TW_TEST_MAKER_HOME (the maker's site may be on loopback). The uninstaller's
// clean-up starts without its pause.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/client.hpp"
#include "platform/paths.hpp"
#include "platform/wide.hpp"
#include "setup/install/install.hpp"
#include "setup/install/uninstall.hpp"
#include "setup/modes.hpp"
#include "setup/wizard/wizard_start.hpp"

int main(int argc, char** argv) {
    using namespace tw::setup;
    // Wine sets LOCALAPPDATA, TEMP and TMP from its own registry, whatever
    // the caller's environment says: the tests name other folders here.
    const std::pair<const char*, const wchar_t*> moved[] = {
        {"TW_TEST_LOCALAPPDATA", L"LOCALAPPDATA"},
        {"TW_TEST_TEMP", L"TEMP"},
        {"TW_TEST_TEMP", L"TMP"}};
    for (const auto& [from, to] : moved)
        if (auto v = tw::platform::env(from); v && !v->empty())
            ::SetEnvironmentVariableW(to, tw::platform::widen(*v).c_str());
    std::vector<std::string> args(argv + 1, argv + argc);
    SetupConfig config{tw::platform::env("TW_TEST_REGISTRY").value_or(""),
                       tw::platform::env("TW_TEST_MAKER_HOME").value_or("")};
    // The fake maker's site listens on loopback, which the shipped rule refuses.
    config.siteAllow = [](const std::vector<unsigned char>& ip) {
        static const std::vector<unsigned char> v6loop{0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 0, 1};
        return (ip.size() == 4 && ip[0] == 127) || ip == v6loop || tw::net::publicIP(ip);
    };
    // A short wait for the install lock, for the tests of two installs at once.
    if (auto wait = tw::platform::env("TW_TEST_LOCK_WAIT_MS"); wait && !wait->empty())
        config.installLockWait = std::chrono::milliseconds(std::stoi(*wait));
    Modes modes;
    modes.install = [&](const std::filesystem::path& dir, const std::filesystem::path& exe,
                        bool desktop) { return install(config, dir, exe, desktop); };
    modes.uninstall = [](const std::filesystem::path& folder, const std::filesystem::path& exe) {
        const std::string local = tw::platform::localAppData();
        return uninstallFrom(uninstallTarget(folder, exe, installDirFor(local)), 0);
    };
    modes.wizard = [](const std::filesystem::path& exe, const std::filesystem::path& dir) {
        return startWizard(exe, dir);
    };
    return runSetup(args, tw::platform::executablePath(), tw::platform::localAppData(), modes);
}
