// A worker ended from outside in the middle of its work still removes its
// staging folder, and ends as the signal says.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/strings.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/install/install_lock.hpp"
#include "setup_install_fakes.hpp"
#include "support/eventually.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace tw::test;

namespace {

const std::string kHarness = TW_SETUP_HARNESS;

std::vector<std::string> staging(const FakeHome& home) {
    std::vector<std::string> out;
    for (const auto& name : listTree(home.tmp()))
        if (tw::startsWith(name, "TideWhistleSetup-")) out.push_back(name);
    return out;
}

TEST(SetupInstallSignal, StagingFolderGoesWithTheWorker) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        FakeHome home;
        // The registry keeps the worker in its download until released.
        std::mutex mu;
        std::condition_variable cv;
        bool released = false;
        std::atomic<bool> asked{false};
        FakeRegistry registry(makeAudioPackage(), [&] {
            asked = true;
            std::unique_lock<std::mutex> lock(mu);
            cv.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
        });
        EnvVar reg{"TW_TEST_REGISTRY", registry.base()};
        const std::string err = (home.tmp() / "err.txt").string();
        std::vector<char*> argv{const_cast<char*>(kHarness.c_str()), const_cast<char*>("--install"),
                                const_cast<char*>("0"), const_cast<char*>(err.c_str()), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, kHarness.c_str(), nullptr, nullptr, argv.data(), environ), 0);

        tw::test::eventually([&] { return asked && !staging(home).empty(); });
        EXPECT_EQ(staging(home).size(), 1u);

        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        {
            std::lock_guard<std::mutex> lock(mu);
            released = true;
        }
        cv.notify_all();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(staging(home), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(home.installDir()));
    }
}

pid_t startWorker(const FakeHome& home) {
    const std::string err = (home.tmp() / "err.txt").string();
    std::vector<char*> argv{const_cast<char*>(kHarness.c_str()), const_cast<char*>("--install"),
                            const_cast<char*>("0"), const_cast<char*>(err.c_str()), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, kHarness.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

TEST(SetupInstallSignal, LockFileGoesWithTheWorkerThatHoldsIt) {
    // Ended while it holds the install lock (here in its first "reg add",
    // after the copy), the worker takes the lock file with it, and the
    // files it copied include the uninstaller.
    FakeHome home;
    FakeRegistry registry(makeAudioPackage());
    EnvVar reg{"TW_TEST_REGISTRY", registry.base()};
    FakeZenity tools(false);
    TempDir marks;
    const std::string started = (marks.path() / "started").string();
    const std::string release = (marks.path() / "release").string();
    // It also ends once the marks are gone: the worker's end leaves it an
    // orphan, which must not outlive the test.
    tools.addProgram("reg.exe", "#!/bin/sh\n: > '" + started + "'\nwhile [ -e '" + started +
                                    "' ] && [ ! -e '" + release +
                                    "' ]; do /usr/bin/sleep 0.05; done\nexit 0\n");
    const fs::path lockFile = tw::setup::installLockPath(home.installDir());

    pid_t pid = startWorker(home);
    ASSERT_GT(pid, 0);
    // The whole install comes first (0.4 s quiet; tens of seconds when every
    // core is busy), so the failure bound is generous.
    const bool inReg =
        tw::test::eventually([&] { return fs::exists(started); }, std::chrono::seconds(90));
    EXPECT_TRUE(inReg);
    EXPECT_TRUE(fs::exists(lockFile));
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    writeFile(release, "");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_EQ(staging(home), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(home.installDir() / tw::setup::kUninstallerFile));
}

}  // namespace
