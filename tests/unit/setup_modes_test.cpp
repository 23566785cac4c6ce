/*
 * Checks how the setup program picks install, uninstall or wizard from its own file name and
 * arguments, and how each outcome becomes an exit status, an error file or a dialog. The real
 * procedures are replaced by lambdas that record their calls and fail on request, and zenity by a
 * fake that records its arguments. Each test fills in a Dispatch, passes its modes() to runSetup,
 * then reads the recorded calls and the fake tool. Install reports its failures through the error
 * file, while the other modes use a dialog or leave the telling to the procedure.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "setup/modes.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_dir.hpp"

namespace tw::setup {
namespace {

namespace fs = std::filesystem;
using test::FakeTools;
using test::TempDir;

// What the dispatch asked the procedures to do.
struct Calls {
    int install = 0, uninstall = 0, wizard = 0;
    fs::path installDir, setupExe, folder;
    bool desktop = false;
};

// Holds both the wanted failures and the record of calls, so one object per run is enough. A fresh
// one starts with all counts at 0 and every procedure succeeding.
struct Dispatch {
    Calls calls;
    std::optional<std::string> installFailure;
    bool wizardFails = false;
    bool uninstallFails = false;
    bool throws = false;  // every procedure throws, as a failed conversion would

    // The lambdas capture this, so the Dispatch must stay alive and in place while the returned
    // Modes is in use. They read the failure settings when called, not when modes() runs.
    Modes modes() {
        Modes m;
        m.install = [this](const fs::path& dir, const fs::path& exe, bool desktop) -> Status {
            // Counted and recorded before any failure, so a test can still see that the procedure
            // was reached and with what.
            ++calls.install;
            calls.installDir = dir;
            calls.setupExe = exe;
            calls.desktop = desktop;
            if (throws)
                throw fs::filesystem_error("conversion",
                                           std::make_error_code(std::errc::illegal_byte_sequence));
            if (installFailure) return Error{*installFailure};
            return {};
        };
        m.uninstall = [this](const fs::path& folder, const fs::path& exe) -> Status {
            ++calls.uninstall;
            calls.folder = folder;
            calls.setupExe = exe;
            if (throws)
                throw fs::filesystem_error("conversion",
                                           std::make_error_code(std::errc::illegal_byte_sequence));
            if (uninstallFails) return Error{"left"};
            return {};
        };
        // The order is the program first, then the folder, the reverse of install. Both are paths,
        // so swapping them would compile, and only the recorded values would show it.
        m.wizard = [this](const fs::path& exe, const fs::path& dir) -> Status {
            ++calls.wizard;
            calls.setupExe = exe;
            calls.installDir = dir;
            if (throws)
                throw fs::filesystem_error("conversion",
                                           std::make_error_code(std::errc::illegal_byte_sequence));
            if (wizardFails) return Error{"exit status 1"};
            return {};
        };
        return m;
    }
};

class SetupModes : public ::testing::Test {
  protected:
    // Every test gets its own fixture, so the zenity count starts at 0 in each of them, but it
    // adds up over several runs within one test.
    SetupModes() { tools.add("zenity", 0); }
    FakeTools tools;
    TempDir tmp;
    const std::string appData = "/home/u/.local/share";
    const fs::path setupExe = "/home/u/Downloads/tidewhistle-radio-setup";
    fs::path errorFile() const { return tmp.path() / "err.txt"; }
};

TEST_F(SetupModes, ChoosesTheModeInOrder) {
    // kNothing means that no procedure is called, which is expected together with exit status 2.
    enum Mode { kWizard, kInstall, kUninstall, kNothing };
    struct Case {
        const char* exeName;
        std::vector<std::string> args;
        Mode mode;
        int exit;
    };
    const std::string err = (tmp.path() / "err.txt").string();
    const Case cases[] = {
        // The uninstaller's name wins over everything on the command line.
        {"UNINSTALL", {"--install", "1", err}, kUninstall, 0},
        {"Uninstall", {}, kUninstall, 0},
        {"uninstall", {"--uninstall"}, kUninstall, 0},
        {"tidewhistle-radio-setup", {"--uninstall"}, kUninstall, 0},
        {"tidewhistle-radio-setup", {"--uninstall", "extra", "args"}, kUninstall, 0},
        {"tidewhistle-radio-setup", {"--install", "0", err}, kInstall, 0},
        // Flags differing only in case, or near names, are the wizard.
        {"tidewhistle-radio-setup", {"--Uninstall"}, kWizard, 0},
        {"tidewhistle-radio-setup", {"--INSTALL", "1", err}, kWizard, 0},
        {"tidewhistle-radio-setup", {"-install", "1", err}, kWizard, 0},
        {"tidewhistle-radio-setup", {"install", "1", err}, kWizard, 0},
        {"tidewhistle-radio-setup", {}, kWizard, 0},
        {"tidewhistle-radio-setup", {"--desktop"}, kWizard, 0},
        {"uninstall.exe.bak", {}, kWizard, 0},
        // --install with a wrong count does nothing at all.
        {"tidewhistle-radio-setup", {"--install"}, kNothing, 2},
        {"tidewhistle-radio-setup", {"--install", "1"}, kNothing, 2},
        {"tidewhistle-radio-setup", {"--install", "1", err, "more"}, kNothing, 2},
    };
    // The three counts are compared in every case, so a run that called a second procedure as well
    // would fail too.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.exeName) + " with " + std::to_string(c.args.size()) + " args");
        Dispatch d;
        const fs::path exe = fs::path("/opt/dl") / c.exeName;
        EXPECT_EQ(runSetup(c.args, exe, appData, d.modes()), c.exit);
        EXPECT_EQ(d.calls.wizard, c.mode == kWizard ? 1 : 0);
        EXPECT_EQ(d.calls.install, c.mode == kInstall ? 1 : 0);
        EXPECT_EQ(d.calls.uninstall, c.mode == kUninstall ? 1 : 0);
        if (c.mode == kUninstall) {
            // The folder to uninstall is the one the program sits in, here /opt/dl, and not the
            // default install folder under appData.
            EXPECT_EQ(d.calls.folder, fs::path("/opt/dl"));
            EXPECT_EQ(d.calls.setupExe, exe);
        }
        if (c.mode == kInstall || c.mode == kWizard) {
            // For this fixture the folder is /home/u/.local/share/Programs/TideWhistleRadio,
            // wherever the setup program itself was started from.
            EXPECT_EQ(d.calls.installDir, fs::path(appData) / "Programs" / "TideWhistleRadio");
            EXPECT_EQ(d.calls.setupExe, exe);
        }
        // The path is given in the install cases, but only a failure may create the file.
        EXPECT_FALSE(fs::exists(errorFile()));
        EXPECT_EQ(tools.calls("zenity"), 0);
    }
}

TEST_F(SetupModes, DesktopFlagIsTrueOnlyForOne) {
    const std::pair<const char*, bool> flags[] = {
        {"1", true},    {"0", false},  {"true", false}, {"01", false},
        {"yes", false}, {" 1", false}, {"1 ", false},   {"", false},
    };
    for (const auto& [flag, want] : flags) {
        SCOPED_TRACE(flag);
        Dispatch d;
        // An unknown flag is not an error: the install still runs and ends with 0, just without
        // the desktop shortcut. The comparison is exact, so "01" and "1 " are not taken as 1.
        EXPECT_EQ(runSetup({"--install", flag, errorFile().string()}, setupExe, appData, d.modes()),
                  0);
        ASSERT_EQ(d.calls.install, 1);
        EXPECT_EQ(d.calls.desktop, want);
    }
}

TEST_F(SetupModes, FailedInstallWritesTheWholeTextToTheErrorFile) {
    const std::string text =
        "Could not download the audio component. Check your internet connection and try "
        "again.\nHTTP 503";
    // An older file is truncated, not appended to.
    test::writeFile(errorFile(), std::string(500, 'x'));
    Dispatch d;
    d.installFailure = text;
    // Besides the status, the error file is the only way the failure gets out: no dialog is shown,
    // and the text must arrive whole, line break included.
    EXPECT_EQ(runSetup({"--install", "1", errorFile().string()}, setupExe, appData, d.modes()), 1);
    EXPECT_EQ(test::readFile(errorFile()), text);
    struct stat st {};
    ASSERT_EQ(::stat(errorFile().c_str(), &st), 0);
    // The file existed before the run, and open applies its mode only to a file it creates, so
    // getting 0600 here takes more than passing that mode to open.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(tools.calls("zenity"), 0);
}

TEST_F(SetupModes, UnwritableErrorFileStillEndsWithOne) {
    Dispatch d;
    d.installFailure = "boom";
    // The parent folders are missing, so the error file cannot be opened. That second failure must
    // not change the exit status, and the folders are not created for it.
    const fs::path missing = tmp.path() / "no" / "such" / "err.txt";
    EXPECT_EQ(runSetup({"--install", "0", missing.string()}, setupExe, appData, d.modes()), 1);
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(SetupModes, SuccessfulInstallLeavesNoErrorFile) {
    Dispatch d;
    EXPECT_EQ(runSetup({"--install", "0", errorFile().string()}, setupExe, appData, d.modes()), 0);
    EXPECT_FALSE(fs::exists(errorFile()));
}

TEST_F(SetupModes, MissingLocalAppDataStopsEveryMode) {
    // One list for each way through the dispatch: wizard, uninstall, install and a wrong count.
    // The last ends with 0 here instead of 2, which shows that the folder is checked before the
    // arguments are.
    const std::vector<std::vector<std::string>> argLists = {
        {}, {"--uninstall"}, {"--install", "1", errorFile().string()}, {"--install"}};
    int shown = 0;
    for (const auto& args : argLists) {
        Dispatch d;
        EXPECT_EQ(runSetup(args, setupExe, "", d.modes()), 0);
        EXPECT_EQ(d.calls.install + d.calls.uninstall + d.calls.wizard, 0);
        // The fake zenity is shared by all the runs, so the total has to grow by exactly one each
        // time.
        EXPECT_EQ(tools.calls("zenity"), ++shown);
        EXPECT_EQ(
            *tools.args("zenity"),
            (std::vector<std::string>{"--error", "--no-markup", "--title=TideWhistle Radio Setup",
                                      "--text=Windows local app data is unavailable."}));
    }
    // Even under the uninstaller's own name.
    Dispatch d;
    EXPECT_EQ(runSetup({}, fs::path("/x/Uninstall"), "", d.modes()), 0);
    EXPECT_EQ(d.calls.uninstall, 0);
}

TEST_F(SetupModes, UnknownExecutablePathEndsSilently) {
    Dispatch d;
    // Both the program path and the app data folder are missing. No dialog appears, so the path
    // must be checked first; the other order would show the app data message.
    EXPECT_EQ(runSetup({"--install", "1", errorFile().string()}, std::nullopt, "", d.modes()), 0);
    EXPECT_EQ(d.calls.install + d.calls.uninstall + d.calls.wizard, 0);
    EXPECT_EQ(tools.calls("zenity"), 0);
}

TEST_F(SetupModes, WizardFailureShowsTheMessage) {
    Dispatch d;
    d.wizardFails = true;
    // The dialog shows a fixed sentence, not the "exit status 1" that the wizard returned, and the
    // program still ends with 0.
    EXPECT_EQ(runSetup({}, setupExe, appData, d.modes()), 0);
    EXPECT_EQ(d.calls.wizard, 1);
    ASSERT_EQ(tools.calls("zenity"), 1);
    EXPECT_EQ(*tools.args("zenity"),
              (std::vector<std::string>{"--error", "--no-markup", "--title=TideWhistle Radio Setup",
                                        "--text=The installation wizard could not start."}));
}

TEST_F(SetupModes, UninstallThatLeftSomethingEndsWithOne) {
    // The uninstall has told the user itself; the status tells the caller.
    for (const char* name : {"uninstall", "tidewhistle-radio-setup"}) {
        Dispatch d;
        d.uninstallFails = true;
        EXPECT_EQ(runSetup({"--uninstall"}, fs::path("/opt/dl") / name, appData, d.modes()), 1);
        EXPECT_EQ(d.calls.uninstall, 1);
        EXPECT_EQ(tools.calls("zenity"), 0);
    }
}

TEST_F(SetupModes, AnExceptionEndsAsTheModesFailure) {
    // Built from the same kind of exception as the lambdas throw, so the expected text follows the
    // wording of the library in use.
    const std::string what =
        fs::filesystem_error("conversion", std::make_error_code(std::errc::illegal_byte_sequence))
            .what();
    {
        Dispatch d;
        d.throws = true;
        // An exception in the install takes the same way out as a returned error: its text goes to
        // the error file and the status is 1.
        EXPECT_EQ(runSetup({"--install", "1", errorFile().string()}, setupExe, appData, d.modes()),
                  1);
        EXPECT_EQ(test::readFile(errorFile()), what);
        EXPECT_EQ(tools.calls("zenity"), 0);
        // Removed so that the last check of the test can show that the other two modes write no
        // error file.
        fs::remove(errorFile());
    }
    {
        Dispatch d;
        d.throws = true;
        // Unlike a returned error, which stays silent, an exception brings up a dialog, because
        // the uninstall was cut off before it could tell the user itself.
        EXPECT_EQ(runSetup({"--uninstall"}, setupExe, appData, d.modes()), 1);
        ASSERT_EQ(tools.calls("zenity"), 1);
        EXPECT_EQ(*tools.args("zenity"),
                  (std::vector<std::string>{
                      "--error", "--no-markup", "--title=TideWhistle Radio Uninstall",
                      "--text=TideWhistle Radio could not be removed: " + what}));
    }
    {
        Dispatch d;
        d.throws = true;
        EXPECT_EQ(runSetup({}, setupExe, appData, d.modes()), 0);
        // The count is 2 because the uninstall block above has already shown one dialog. args()
        // gives the latest call, so the text checked next is the wizard's.
        ASSERT_EQ(tools.calls("zenity"), 2);
        EXPECT_EQ(tools.args("zenity")->back(), "--text=The installation wizard could not start.");
    }
    EXPECT_FALSE(fs::exists(errorFile()));
}

}  // namespace
}  // namespace tw::setup
