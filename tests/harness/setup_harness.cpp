// A setup program for tests, never installed: the real modes wired to the
// fake outside services named by TW_TEST_REGISTRY and TW_TEST_MAKER_HOME (the
// maker's site may be on loopback).
// The uninstaller's clean-up starts without its pause. When TW_TEST_ARGS_LOG
// is set, every run appends its arguments there (NUL after each, a line feed
// after the run).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "net/client.hpp"
#include "platform/paths.hpp"
#include "setup/install/install.hpp"
#include "setup/install/uninstall.hpp"
#include "setup/modes.hpp"
#include "setup/wizard/wizard_linux.hpp"

namespace {

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tw::setup;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const char* log = std::getenv("TW_TEST_ARGS_LOG")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (const auto& a : args) out << a << '\0';
        out << '\n';
    }
    SetupConfig config{envOr("TW_TEST_REGISTRY"), envOr("TW_TEST_MAKER_HOME")};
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
    modes.wizard = [](const std::filesystem::path& exe,
                      const std::filesystem::path& dir) -> tw::Status {
        if (runLinuxWizard(exe, dir) != 0) return tw::Error{"wizard failed"};
        return {};
    };
    return runSetup(args, tw::platform::executablePath(), tw::platform::localAppData(), modes);
}
