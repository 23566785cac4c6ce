/*
 * Drives the Linux setup wizard from its first page to its last against a scripted zenity, a local
 * package registry and a local maker site. The wizard starts a harness program as its install
 * worker, and the harness logs the arguments it was given. Tests script answers by the number of
 * the zenity call, counted from 1, run the wizard to its end, and then check the recorded dialogs,
 * the worker log and the files on disk. An extra or missing dialog shifts all later numbers, so
 * the call count is asserted before single calls are examined.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/strings.hpp"
#include "platform/process.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/wizard/wizard_linux.hpp"
#include "setup_install_fakes.hpp"
#include "support/eventually.hpp"

namespace fs = std::filesystem;
using namespace tw::test;
using tw::setup::kPlayerFile;

namespace {

const std::string kHarness = TW_SETUP_HARNESS;
const std::string kDownloadFailure =
    "Could not download the audio component. Check your internet connection and try again.\n";

// Decodes the harness log into one argument list per worker run. The log needs a NUL after each
// argument and a newline after each run; a run of "a" and "b" is the line a NUL b NUL, split at
// positions 1 and 3. Empty arguments are kept, and a log that does not exist yields no runs.
std::vector<std::vector<std::string>> harnessRuns(const fs::path& log) {
    std::vector<std::vector<std::string>> runs;
    std::error_code ec;
    if (!fs::exists(log, ec)) return runs;
    std::string data = readFile(log);
    std::size_t start = 0;
    while (start < data.size()) {
        auto end = data.find('\n', start);
        std::string line = data.substr(start, end - start);
        std::vector<std::string> args;
        std::size_t a = 0;
        while (a < line.size()) {
            auto z = line.find('\0', a);
            args.push_back(line.substr(a, z - a));
            a = z + 1;
        }
        runs.push_back(args);
        start = end + 1;
    }
    return runs;
}

// Gives each test its own home, servers and dialogs. Member order matters: the log path is built
// from home and the variables from the servers, so those must be declared first, and they are also
// destroyed last.
class SetupInstallWizard : public ::testing::Test {
  protected:
    FakeHome home;
    FakeRegistry registry{makeAudioPackage()};
    FakeMakerSite site;
    FakeZenity zenity;
    fs::path argsLog = home.tmp().parent_path() / "harness-args";
    EnvVar reg{"TW_TEST_REGISTRY", registry.base()};
    EnvVar maker{"TW_TEST_MAKER_HOME", site.home()};
    EnvVar log{"TW_TEST_ARGS_LOG", argsLog.string()};

    // Lists temporary entries that carry either setup prefix; an empty list shows that the wizard
    // and its worker cleaned up after themselves.
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        for (const auto& n : listTree(home.tmp()))
            if (tw::startsWith(n, "TWSetup-") || tw::startsWith(n, "TideWhistleSetup-"))
                out.push_back(n);
        return out;
    }

    // Checks the first page, which is also shown again after a failure with another description.
    // The last two arguments are the checklist row, its tick state and then its label, so the size
    // is asserted before counting back from the end.
    void expectReady(int call, const std::string& description, bool desktopTicked) {
        auto a = zenity.args(call);
        EXPECT_TRUE(hasArg(a, "--list")) << call;
        EXPECT_TRUE(hasArg(a, "--checklist"));
        EXPECT_EQ(option(a, "title"), "TideWhistle Radio Setup");
        EXPECT_EQ(option(a, "ok-label"), "Install");
        EXPECT_EQ(option(a, "cancel-label"), "Cancel");
        std::string text = option(a, "text").value_or("");
        EXPECT_NE(text.find("Install TideWhistle Radio"), std::string::npos) << text;
        EXPECT_NE(text.find(description), std::string::npos) << text;
        EXPECT_NE(text.find("Install location"), std::string::npos);
        EXPECT_NE(text.find(home.installDir().string()), std::string::npos);
        ASSERT_GE(a.size(), 2u);
        EXPECT_EQ(a[a.size() - 2], desktopTicked ? "TRUE" : "FALSE");
        EXPECT_EQ(a.back(), "Create a desktop shortcut");
    }

    // The bar pulsates because no percentage is reported: the single "100" on its input is the
    // signal that the worker has ended. There is no Cancel button, as the installation is not
    // meant to be stopped halfway.
    void expectProgress(int call) {
        auto a = zenity.args(call);
        EXPECT_TRUE(hasArg(a, "--progress")) << call;
        EXPECT_TRUE(hasArg(a, "--pulsate"));
        EXPECT_TRUE(hasArg(a, "--no-cancel"));
        std::string text = option(a, "text").value_or("");
        EXPECT_NE(text.find("Installing TideWhistle Radio"), std::string::npos) << text;
        EXPECT_NE(text.find("Please keep this window open while Setup prepares the application "
                            "and its audio components."),
                  std::string::npos);
        EXPECT_EQ(zenity.input(call), "100\n");
    }
};

// The plain successful path has three dialogs: ready page, progress and finish page. Zenity prints
// the labels of ticked rows, so the label as output means ticked and an empty output means
// cleared.
TEST_F(SetupInstallWizard, InstallsWithDesktopShortcutAndFinishes) {
    zenity.answer(1, 0, "Create a desktop shortcut");
    zenity.answer(3, 0, "");  // launch cleared
    EXPECT_EQ(tw::setup::runLinuxWizard(kHarness, home.installDir()), 0);
    ASSERT_EQ(zenity.calls(), 3);
    expectReady(1,
                "Set up TideWhistle Radio on your computer. Your existing favorites and "
                "settings will be kept.",
                false);
    expectProgress(2);
    auto done = zenity.args(3);
    EXPECT_EQ(option(done, "ok-label"), "Finish");
    EXPECT_NE(option(done, "text").value_or("").find("Installation complete"), std::string::npos);
    EXPECT_NE(option(done, "text").value_or("").find("TideWhistle Radio is ready to use."),
              std::string::npos);
    EXPECT_EQ(done[done.size() - 2], "TRUE");
    EXPECT_EQ(done.back(), "Launch TideWhistle Radio");

    EXPECT_TRUE(fs::exists(home.installDir() / kPlayerFile));
    EXPECT_TRUE(fs::exists(home.desktop() / "TideWhistle Radio.desktop"));
    auto runs = harnessRuns(argsLog);
    // One worker run takes the switch, "1" for the desktop shortcut, and the path of the file
    // through which it can report an error.
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 3u);
    EXPECT_EQ(runs[0][0], "--install");
    EXPECT_EQ(runs[0][1], "1");
    EXPECT_EQ(fs::path(runs[0][2]).parent_path(), home.tmp());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Two failed attempts and a cancel make seven dialogs: ready, progress and error as 1 to 3, the
// same again as 4 to 6, and the ready page as 7.
TEST_F(SetupInstallWizard, FailedAttemptShowsTheErrorAndOffersAnotherTry) {
    // Set after the fixture's own value, so the worker finds an unreachable registry in its place.
    EnvVar down{"TW_TEST_REGISTRY", unreachableBase()};
    zenity.answer(1, 0, "");                           // Install, no desktop shortcut
    zenity.answer(4, 0, "Create a desktop shortcut");  // try again, now with it
    zenity.answer(7, 1);                               // Cancel
    EXPECT_EQ(tw::setup::runLinuxWizard(kHarness, home.installDir()), 0);
    ASSERT_EQ(zenity.calls(), 7);
    expectProgress(2);
    for (int call : {3, 6}) {
        auto err = zenity.args(call);
        EXPECT_TRUE(hasArg(err, "--error"));
        EXPECT_TRUE(hasArg(err, "--no-markup"));
        EXPECT_EQ(option(err, "title"), "TideWhistle Radio Setup");
        std::string text = option(err, "text").value_or("");
        EXPECT_TRUE(tw::startsWith(text, kDownloadFailure)) << text;
        // Something must follow the fixed sentence, so the details of the failure reach the user
        // too.
        EXPECT_GT(text.size(), kDownloadFailure.size());
    }
    // The page reopens with the choice made in the attempt before it: cleared after the first,
    // ticked after the second.
    expectReady(4, "Installation could not be completed. You can try again.", false);
    expectReady(7, "Installation could not be completed. You can try again.", true);

    auto runs = harnessRuns(argsLog);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0][1], "0");
    EXPECT_EQ(runs[1][1], "1");
    // Each attempt gets a fresh error file, so a message from an earlier try cannot be taken for a
    // new one.
    EXPECT_NE(runs[0][2], runs[1][2]);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(home.installDir()));
}

// /bin/false starts and fails without writing a message, so the wizard has to fall back on its
// general text. Call 1 is not scripted, and the fake lets it pass as Install.
TEST_F(SetupInstallWizard, WorkerWithoutErrorFileMeansInstallationFailed) {
    zenity.answer(4, 1);
    EXPECT_EQ(tw::setup::runLinuxWizard("/bin/false", home.installDir()), 0);
    ASSERT_EQ(zenity.calls(), 4);
    EXPECT_EQ(option(zenity.args(3), "text"), "Installation failed.");
    EXPECT_EQ(option(zenity.args(3), "title"), "TideWhistle Radio Setup");
}

// Here the process cannot be started at all. No progress window opens, so the error is already
// call 2, and the ready page returns as call 3 with its own wording.
TEST_F(SetupInstallWizard, WorkerThatCannotStart) {
    zenity.answer(3, 1);
    EXPECT_EQ(tw::setup::runLinuxWizard(home.home() / "missing-setup", home.installDir()), 0);
    ASSERT_EQ(zenity.calls(), 3);
    auto err = zenity.args(2);
    EXPECT_TRUE(hasArg(err, "--error"));
    EXPECT_EQ(option(err, "title"), "Setup");
    EXPECT_NE(option(err, "text").value_or("").find("missing-setup"), std::string::npos);
    expectReady(3, "Setup could not start. Please try again.", false);
}

// Cancelling is a normal end with status 0, and the worker must not have run by then.
TEST_F(SetupInstallWizard, CancelAtOnceDoesNothing) {
    zenity.answer(1, 1);
    EXPECT_EQ(tw::setup::runLinuxWizard(kHarness, home.installDir()), 0);
    EXPECT_EQ(zenity.calls(), 1);
    EXPECT_TRUE(harnessRuns(argsLog).empty());
    EXPECT_FALSE(fs::exists(home.installDir()));
}

// A status that is neither OK nor Cancel must count as a failure and not as a cancel, so the
// result is nonzero and the caller can show its message.
TEST_F(SetupInstallWizard, NoWindowMeansTheWizardCouldNotStart) {
    zenity.answer(1, 255);
    EXPECT_NE(tw::setup::runLinuxWizard(kHarness, home.installDir()), 0);
    // Replacing PATH hides the fake zenity, so the second run tests a missing program and not a
    // failing one.
    EnvVar noZenity{"PATH", (home.home() / "empty").string()};
    EXPECT_NE(tw::setup::runLinuxWizard(kHarness, home.installDir()), 0);
    EXPECT_TRUE(harnessRuns(argsLog).empty());
}

// Finish with launch ticked starts the installed player. With no browser on
// PATH the player says so through zenity and ends, which shows it ran.
TEST_F(SetupInstallWizard, FinishLaunchesTheInstalledPlayer) {
    zenity.answer(3, 0, "Launch TideWhistle Radio");
    EXPECT_EQ(tw::setup::runLinuxWizard(kHarness, home.installDir()), 0);
    // The fourth dialog comes from the launched player, which may still be starting when the
    // wizard returns, so the count is polled before it is asserted.
    tw::test::eventually([&] { return zenity.calls() >= 4; });
    ASSERT_EQ(zenity.calls(), 4);
    auto msg = zenity.args(4);
    EXPECT_TRUE(hasArg(msg, "--error"));
    EXPECT_EQ(option(msg, "text"), "Microsoft Edge or Google Chrome is required.");
}

}  // namespace

namespace {

// Closing the progress window while the worker runs does not end the
// installation: the window comes back until the worker is done.
TEST(SetupInstallWizardWorking, ClosedProgressWindowComesBack) {
    // Built without the fixture because this registry needs a hook that watches zenity. Zenity is
    // declared before the registry so that it outlives the hook's reference to it.
    FakeHome home;
    FakeZenity zenity;
    // The download waits until the progress window has been opened again.
    FakeRegistry registry(makeAudioPackage(),
                          [&] { tw::test::eventually([&] { return zenity.calls() >= 3; }); });
    FakeMakerSite site;
    EnvVar reg{"TW_TEST_REGISTRY", registry.base()};
    EnvVar maker{"TW_TEST_MAKER_HOME", site.home()};
    // Call 2 is the first progress window. Since the download is held until call 3, the worker is
    // certain to be busy when this window closes; otherwise it might finish first and call 3 would
    // be the finish page.
    zenity.closeAtOnce(2);
    EXPECT_EQ(tw::setup::runLinuxWizard(kHarness, home.installDir()), 0);
    ASSERT_EQ(zenity.calls(), 4);
    EXPECT_TRUE(hasArg(zenity.args(2), "--progress"));
    EXPECT_TRUE(hasArg(zenity.args(3), "--progress"));
    // The completion signal has to reach the reopened window, not the one that was closed.
    EXPECT_EQ(zenity.input(3), "100\n");
    EXPECT_EQ(option(zenity.args(4), "ok-label"), "Finish");
    EXPECT_TRUE(fs::exists(home.installDir() / kPlayerFile));
}

}  // namespace
