// The built setup program: it carries the built player byte for byte, and its
// entry follows the command-line contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/process.hpp"
#include "setup/install/payload.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_dir.hpp"

namespace tw::setup {
namespace {

namespace fs = std::filesystem;

const fs::path kPlayer = fs::path(TW_BINARY_DIR) / "src/player/tidewhistle-radio";
const fs::path kSetup = fs::path(TW_BINARY_DIR) / "src/setup/tidewhistle-radio-setup";

// Compares the payload linked into this test with the player on disk, then looks for the same
// bytes inside the setup program.
TEST(SetupPayload, EqualsTheBuiltPlayer) {
    const std::string player = test::readFile(kPlayer);
    // Guards against an empty or truncated player file, since an empty pattern would be found in
    // any setup program.
    ASSERT_GT(player.size(), 1000u);
    const std::string_view payload = playerPayload();
    ASSERT_EQ(payload.size(), player.size());
    EXPECT_TRUE(payload == player);

    // The shipped setup program holds the same bytes in one piece.
    const std::string setup = test::readFile(kSetup);
    // A match here must be contiguous, so a payload stored in several pieces would fail. The
    // Horspool searcher skips ahead through the large file instead of trying each position in
    // full.
    auto it = std::search(setup.begin(), setup.end(),
                          std::boyer_moore_horspool_searcher(player.begin(), player.end()));
    EXPECT_NE(it, setup.end());
}

// Runs the real setup binary to its end. A failed Result means that the run itself went wrong, so
// callers check it before they read exitCode.
Result<platform::RunResult> runSetupProgram(const std::vector<std::string>& args,
                                            std::vector<std::pair<std::string, std::string>> env) {
    platform::ProcessOptions opts;
    opts.env = std::move(env);
    return platform::runAndWait(kSetup, args, opts);
}

TEST(SetupProgram, WrongInstallArgumentCountEndsWithTwo) {
    test::FakeTools tools;
    tools.add("zenity", 0);
    test::TempDir data;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--install"},
          {"--install", "1"},
          {"--install", "1", (data.path() / "err.txt").string(), "x"}}) {
        auto run = runSetupProgram(args, {{"LOCALAPPDATA", data.path().string()}});
        ASSERT_TRUE(run) << run.error().text;
        EXPECT_EQ(run->exitCode, 2);
    }
    EXPECT_TRUE(fs::is_empty(data.path()));
    EXPECT_EQ(tools.calls("zenity"), 0);
}

// All three variables are blanked so that none of them can supply a data directory. The
// uninstaller then shows one message and still exits with 0.
TEST(SetupProgram, WithoutLocalAppDataOnlyTheMessageIsShown) {
    test::FakeTools tools;
    tools.add("zenity", 0);
    auto run = runSetupProgram({"--uninstall"},
                               {{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", ""}, {"HOME", ""}});
    ASSERT_TRUE(run) << run.error().text;
    EXPECT_EQ(run->exitCode, 0);
    // Stops here on a wrong count, because the next line dereferences the recorded arguments.
    ASSERT_EQ(tools.calls("zenity"), 1);
    EXPECT_EQ(tools.args("zenity")->back(), "--text=Windows local app data is unavailable.");
}

// The program's own file name decides its role before its arguments do, and letter case in that
// name does not matter. The arguments form a valid install call, so a question box shows that the
// name won.
TEST(SetupProgram, UpperCaseUninstallerNameWinsOverInstall) {
    test::TempDir data;
    // In the install directory, where an uninstaller is at home.
    const fs::path copy = data.path() / "Programs/TideWhistleRadio/UNINSTALL";
    fs::create_directories(copy.parent_path());
    fs::copy_file(kSetup, copy);
    const fs::path errorFile = data.path() / "err.txt";
    test::FakeTools tools;
    tools.add("zenity", 1);  // the user answers No
    platform::ProcessOptions opts;
    opts.env = {{"LOCALAPPDATA", data.path().string()}};
    auto run = platform::runAndWait(copy, {"--install", "1", errorFile.string()}, opts);
    ASSERT_TRUE(run) << run.error().text;
    EXPECT_EQ(run->exitCode, 0);
    ASSERT_EQ(tools.calls("zenity"), 1);
    EXPECT_EQ(tools.args("zenity")->front(), "--question");
    // No error file was written and the copy is still there, so neither an installation nor a
    // removal followed the No.
    EXPECT_FALSE(fs::exists(errorFile));
    EXPECT_TRUE(fs::exists(copy));
}

// Covers both ways of lacking a window. Each ends with status 0, since the message itself has been
// delivered, and leaves the data directory empty.
TEST(SetupProgram, WizardThatCannotShowItsWindowGivesTheMessage) {
    test::TempDir data;
    {
        // zenity is there but cannot open a window (its status for that is
        // neither OK nor Cancel); the message box then goes through it too.
        test::FakeTools tools;
        tools.add("zenity", 255);
        auto run = runSetupProgram({}, {{"LOCALAPPDATA", data.path().string()}});
        ASSERT_TRUE(run) << run.error().text;
        EXPECT_EQ(run->exitCode, 0);
        // The first call is the wizard's own window and the second is the error box, whose
        // arguments are compared next.
        EXPECT_EQ(tools.calls("zenity"), 2);
        EXPECT_EQ(
            *tools.args("zenity"),
            (std::vector<std::string>{"--error", "--no-markup", "--title=TideWhistle Radio Setup",
                                      "--text=The installation wizard could not start."}));
    }
    {
        // No zenity at all: the message goes to standard error.
        test::FakeTools tools;
        auto run =
            runSetupProgram({"--Install", "1", "x"}, {{"LOCALAPPDATA", data.path().string()}});
        ASSERT_TRUE(run) << run.error().text;
        EXPECT_EQ(run->exitCode, 0);
        EXPECT_NE(run->output.find("The installation wizard could not start."), std::string::npos)
            << run->output;
    }
    EXPECT_TRUE(fs::is_empty(data.path()));
}

}  // namespace
}  // namespace tw::setup
