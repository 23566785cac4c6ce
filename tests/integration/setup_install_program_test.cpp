// The shipped setup program itself, in the modes that need no network.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.hpp"
#include "setup/install/install_layout.hpp"
#include "setup_install_fakes.hpp"

namespace fs = std::filesystem;
using namespace tw::test;

namespace {

const fs::path kSetup = fs::path(TW_BINARY_DIR) / "src/setup/tidewhistle-radio-setup";

// Gives -1 when the program could not be run, which no expected status here equals.
int run(const fs::path& program, const std::vector<std::string>& args) {
    auto r = tw::platform::runAndWait(program, args);
    EXPECT_TRUE(r.ok());
    return r ? r->exitCode : -1;
}

TEST(SetupInstallProgram, WizardModeShowsTheWizardWithTheInstallDirectory) {
    FakeHome home;
    FakeZenity zenity;
    // The fake exits with 1 for the first window; setup itself must still end with 0.
    zenity.answer(1, 1);  // Cancel
    EXPECT_EQ(run(kSetup, {}), 0);
    ASSERT_EQ(zenity.calls(), 1);
    auto a = zenity.args(1);
    EXPECT_EQ(option(a, "ok-label"), "Install");
    // A missing text option becomes an empty string, so the search fails the check instead of
    // throwing.
    EXPECT_NE(option(a, "text").value_or("").find(home.installDir().string()), std::string::npos);
}

TEST(SetupInstallProgram, UninstallModeByOptionAndByName) {
    FakeHome home;
    FakeZenity zenity;
    // Something to lose: the check at the end finds this file only if neither run removed it.
    writeFile(home.installDir() / tw::setup::kPlayerFile, "player");
    // Answering No leaves everything; the question shows that uninstall runs.
    zenity.answer(1, 1);
    EXPECT_EQ(run(kSetup, {"--uninstall"}), 0);
    // The uninstaller's name, in any case, wins over --install.
    const fs::path copy = home.installDir() / "UNINSTALL";
    fs::copy_file(kSetup, copy);
    // The call number goes on across runs, so the second program's question is call 2.
    zenity.answer(2, 1);
    EXPECT_EQ(run(copy, {"--install", "1", (home.tmp() / "err.txt").string()}), 0);
    ASSERT_EQ(zenity.calls(), 2);
    // Both ways in must lead to the same question, which tells an uninstall from the install that
    // the second command line asks for.
    for (int call : {1, 2}) {
        EXPECT_TRUE(hasArg(zenity.args(call), "--question"));
        EXPECT_EQ(option(zenity.args(call), "text"),
                  "Remove TideWhistle Radio? Your favorites and listening history will be kept.");
    }
    EXPECT_TRUE(fs::exists(home.installDir() / tw::setup::kPlayerFile));
    EXPECT_FALSE(fs::exists(home.tmp() / "err.txt"));
}

}  // namespace
