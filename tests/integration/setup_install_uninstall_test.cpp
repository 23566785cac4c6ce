/*
 * Lays down an installation in a fake home, runs the uninstaller on it and checks both the dialogs
 * shown and what is left. lay creates files, launchers, the uninstall entry and the user's data;
 * expectUntouched and expectRemoved describe the two outcomes. A fake zenity records each dialog,
 * numbered from 1: normally the question comes first and the outcome second, but a folder without
 * an installation gets a single error. The folder itself disappears only after uninstallFrom has
 * returned, so the tests poll for that.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "setup/install/install_layout.hpp"
#include "setup/install/shortcuts.hpp"
#include "setup/install/uninstall.hpp"
#include "setup/system/reg.hpp"
#include "setup/wizard/wizard_child.hpp"
#include "setup_install_fakes.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"

namespace fs = std::filesystem;
using namespace tw::test;
using tw::setup::kPlayerFile;
using tw::setup::kUninstallerFile;

namespace {

// The installed files apart from the two programs, which tests replace or check separately. lay
// writes each with its own name as content.
const char* const kFiles[] = {"brand.ico",        "brand.svg",  "brand.png",      "brand.jpg",
                              "brand-source.txt", "hls.min.js", "HLS-LICENSE.txt"};

using tw::test::eventually;

// Only the presence of the key counts, so an entry without values would still be reported as
// existing.
bool entryExists() {
    return tw::setup::regStoreValues(*tw::setup::regStoreDir(), tw::setup::kUninstallKey)
        .has_value();
}

class SetupInstallUninstall : public ::testing::Test {
  protected:
    FakeHome home;
    FakeZenity zenity;
    fs::path dir = home.installDir();
    // Lies outside the install directory and has to survive every uninstall.
    fs::path dataDir = home.dataHome() / "TideWhistleRadio";

    // An installation as the install procedure leaves it.
    void lay(const fs::path& folder) {
        writeFile(folder / kPlayerFile, "player");
        writeFile(folder / kUninstallerFile, "uninstaller");
        for (const char* f : kFiles) writeFile(folder / f, f);
        // A failed ASSERT in a helper ends the helper alone; the failure is still recorded for the
        // test.
        ASSERT_TRUE(
            tw::setup::createShortcuts({folder / kPlayerFile, folder, folder / "brand.ico"}, true)
                .ok());
        // Names this folder in the entry. Without that, uninstallFrom accepts nothing but the
        // standard directory, so tests that use other folders depend on it.
        for (const auto& [name, data] : tw::setup::uninstallEntryValues(
                 folder, folder / "brand.ico", "https://maker.example/"))
            ASSERT_TRUE(tw::setup::reg(tw::setup::regAddArgs(name, data)).ok());
        writeFile(dataDir / "state.json", "{\"favorites\":[1]}");
    }

    // True only if both launchers exist, which suits a check that nothing was removed. Its
    // negation would pass with one launcher left, so expectRemoved looks at each.
    bool shortcutsExist() const {
        return fs::exists(home.applications() / "TideWhistle Radio.desktop") &&
               fs::exists(home.desktop() / "TideWhistle Radio.desktop");
    }

    void expectUntouched(const fs::path& folder) {
        EXPECT_EQ(readFile(folder / kPlayerFile), "player");
        EXPECT_TRUE(fs::exists(folder / kUninstallerFile));
        for (const char* f : kFiles) EXPECT_TRUE(fs::exists(folder / f)) << f;
        EXPECT_TRUE(shortcutsExist());
        EXPECT_TRUE(entryExists());
    }

    void expectRemoved(const fs::path& folder) {
        // The uninstaller and the folder are deleted by a clean-up that outlives the call, hence
        // the wait. Launchers and entry are gone before the call returns and are checked once.
        EXPECT_TRUE(eventually([&] { return !fs::exists(folder); })) << listTree(folder).size();
        EXPECT_FALSE(fs::exists(home.applications() / "TideWhistle Radio.desktop"));
        EXPECT_FALSE(fs::exists(home.desktop() / "TideWhistle Radio.desktop"));
        EXPECT_FALSE(entryExists());
        EXPECT_EQ(readFile(dataDir / "state.json"), "{\"favorites\":[1]}");
        // The standard folders the launchers lived in stay.
        EXPECT_TRUE(fs::is_directory(home.applications()));
        EXPECT_TRUE(fs::is_directory(home.desktop()));
    }

    // The third value stays the standard install directory even when another folder is
    // uninstalled, so the two can differ.
    tw::Status run(const fs::path& folder) {
        return tw::setup::uninstallFrom({folder, folder / kUninstallerFile, dir}, 0);
    }
};

TEST_F(SetupInstallUninstall, AnsweringNoChangesNothing) {
    lay(dir);
    // Zenity exits with 1 when the user declines, and the first dialog is made to do so. Tests
    // that set no answer get a Yes.
    zenity.answer(1, 1);
    // Declining is a normal end, not an error.
    EXPECT_TRUE(run(dir).ok());
    ASSERT_EQ(zenity.calls(), 1);
    auto q = zenity.args(1);
    EXPECT_TRUE(hasArg(q, "--question"));
    EXPECT_EQ(option(q, "title"), "TideWhistle Radio Uninstall");
    EXPECT_EQ(option(q, "text"),
              "Remove TideWhistle Radio? Your favorites and listening history will be kept.");
    expectUntouched(dir);
}

TEST_F(SetupInstallUninstall, YesRemovesEverythingButTheLibrary) {
    lay(dir);
    EXPECT_TRUE(run(dir).ok());
    // Checked before the second dialog's arguments are read.
    ASSERT_EQ(zenity.calls(), 2);
    auto done = zenity.args(2);
    EXPECT_TRUE(hasArg(done, "--info"));
    EXPECT_EQ(option(done, "title"), "TideWhistle Radio Uninstall");
    EXPECT_EQ(option(done, "text"), "TideWhistle Radio was removed.");
    expectRemoved(dir);
}

TEST_F(SetupInstallUninstall, RunningPlayerStopsBeforeAnythingIsRemoved) {
    lay(dir);
    // The player is swapped for a program that keeps running from the same path for 30 seconds.
    fs::remove(dir / kPlayerFile);
    fs::copy_file("/bin/sleep", dir / kPlayerFile);
    auto running = tw::setup::ChildProcess::start(dir / kPlayerFile, {"30"}, false);
    ASSERT_TRUE(running.ok()) << running.error().text;
    // The status is still ok: the user has been told to close the player, and nothing was removed.
    // A folder in the player's place, by contrast, gives an error.
    EXPECT_TRUE(run(dir).ok());
    ASSERT_EQ(zenity.calls(), 2);
    auto msg = zenity.args(2);
    EXPECT_TRUE(hasArg(msg, "--error"));
    EXPECT_EQ(option(msg, "title"), "TideWhistle Radio Uninstall");
    EXPECT_EQ(option(msg, "text"), "Close TideWhistle Radio before uninstalling.");
    EXPECT_EQ(readFile(dir / kPlayerFile), readFile("/bin/sleep"));
    for (const char* f : kFiles) EXPECT_TRUE(fs::exists(dir / f)) << f;
    EXPECT_TRUE(fs::exists(dir / kUninstallerFile));
    EXPECT_TRUE(shortcutsExist());
    EXPECT_TRUE(entryExists());
}

TEST_F(SetupInstallUninstall, PlayerAlreadyGoneStillUninstalls) {
    lay(dir);
    fs::remove(dir / kPlayerFile);
    // A missing icon file is treated like the missing player: it counts as already removed and is
    // not listed as left over.
    fs::remove(dir / "brand.svg");
    EXPECT_TRUE(run(dir).ok());
    EXPECT_EQ(option(zenity.args(2), "text"), "TideWhistle Radio was removed.");
    expectRemoved(dir);
}

TEST_F(SetupInstallUninstall, StrayFileKeepsTheFolder) {
    // One name looks like an unfinished copy of the player and the other is hidden. Neither
    // belongs to the installation, so neither may be deleted.
    for (const char* stray : {"tidewhistle-radio.new", ".hidden-note"}) {
        lay(dir);
        writeFile(dir / stray, "mine");
        EXPECT_TRUE(run(dir).ok());
        // The uninstaller goes during the clean-up. Waiting for this first, and then for the
        // process to end, keeps the listing below from being taken too early.
        ASSERT_TRUE(eventually([&] { return !fs::exists(dir / kUninstallerFile); })) << stray;
        // Once the clean-up has tried the folder and ended, the folder stays.
        ASSERT_TRUE(eventually([&] { return !anyProcessNames(dir.string()); })) << stray;
        // The exact list shows two things at once: the stray file was kept and everything else was
        // removed.
        EXPECT_EQ(listTree(dir), std::vector<std::string>{stray});
        // Otherwise the first stray file would still be in the folder during the second round.
        fs::remove_all(dir);
    }
}

// These names contain characters that shells act on: quotes of several kinds, a dollar sign and
// backticks. If the clean-up passed one on unquoted, its folder would remain and expectRemoved
// would time out.
TEST_F(SetupInstallUninstall, QuotesInTheFolderName) {
    for (const char* name :
         {"O'Brien Radio", "\u2018Tide\u2019 \u201AWhistle\u201B", "$x \"y\" `z`"}) {
        fs::path folder = home.dataHome() / "Programs" / name;
        lay(folder);
        // The folder is not the standard one; it is accepted because lay registered it.
        EXPECT_TRUE(run(folder).ok());
        expectRemoved(folder);
    }
}

TEST_F(SetupInstallUninstall, RunFromElsewhereWorksOnTheInstallDirectory) {
    // The downloaded setup program, given --uninstall, beside files of the
    // user that happen to share names with the installation's.
    const fs::path downloads = home.home() / "Downloads";
    const fs::path setup = downloads / "tidewhistle-radio-setup";
    writeFile(setup, "setup");
    writeFile(downloads / "hls.min.js", "user's");
    writeFile(downloads / kPlayerFile, "user's");
    lay(dir);

    // The running program does not have the uninstaller's name, so the target becomes the install
    // directory and the uninstaller there, not the folder it was started from.
    auto target = tw::setup::uninstallTarget(downloads, setup, dir);
    EXPECT_EQ(target.folder, dir);
    EXPECT_EQ(target.exe, dir / kUninstallerFile);
    EXPECT_TRUE(tw::setup::uninstallFrom(target, 0).ok());
    expectRemoved(dir);
    // A full listing, so the user's files must all be present and nothing may have been added.
    EXPECT_EQ(listTree(downloads),
              (std::vector<std::string>{"hls.min.js", kPlayerFile, "tidewhistle-radio-setup"}));

    // From the install directory itself, written another way, it is its own.
    auto own =
        tw::setup::uninstallTarget(home.home() / ".local/share/../share/Programs/TideWhistleRadio",
                                   dir / kUninstallerFile, dir);
    EXPECT_EQ(own.exe, dir / kUninstallerFile);
}

TEST_F(SetupInstallUninstall, InstalledUninstallerWorksOnItsOwnFolder) {
    // Whatever install directory the environment names (another profile
    // folder, another account), the uninstaller beside the files is theirs.
    for (const fs::path& elsewhere :
         {home.home() / "other/Programs/TideWhistleRadio", fs::path()}) {
        // The uninstaller's own name decides: its folder is the target, even if the install
        // directory passed in is different or an empty path.
        auto target = tw::setup::uninstallTarget(dir, dir / kUninstallerFile, elsewhere);
        EXPECT_EQ(target.folder, dir);
        EXPECT_EQ(target.exe, dir / kUninstallerFile);
    }
    // A copy of it under another name is the setup program, run from elsewhere.
    auto other = tw::setup::uninstallTarget(home.home(), home.home() / "setup", dir);
    EXPECT_EQ(other.folder, dir);
}

TEST_F(SetupInstallUninstall, NothingInstalledThereIsSaidAndNothingChanges) {
    lay(dir);
    const fs::path empty = home.home() / "elsewhere/Programs/TideWhistleRadio";
    auto st = tw::setup::uninstallFrom({empty, empty / kUninstallerFile, dir}, 0);
    ASSERT_FALSE(st.ok());
    // The only dialog is the error. Whether anything is installed is checked before the user is
    // asked.
    ASSERT_EQ(zenity.calls(), 1);
    EXPECT_TRUE(hasArg(zenity.args(1), "--error"));
    EXPECT_EQ(option(zenity.args(1), "text"),
              "TideWhistle Radio is not installed in " + empty.string() + ".");
    expectUntouched(dir);
}

TEST_F(SetupInstallUninstall, WhatStaysIsNamedAndNeverReportedAsRemoved) {
    struct Case {
        const char* what;
        bool fileStays, entryStays;
        const char* text;
    };
    const Case cases[] = {
        {"a file", true, false,
         "TideWhistle Radio could not be removed completely. Still there: hls.min.js."},
        {"the entry", false, true,
         "TideWhistle Radio could not be removed completely. Still there: the uninstall entry."},
        {"both", true, true,
         "TideWhistle Radio could not be removed completely. Still there: hls.min.js, the "
         "uninstall entry."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake counts dialogs over the whole test, so each round finds its question at before
        // + 1 and its outcome at before + 2.
        const int before = zenity.calls();
        lay(dir);
        // A folder of that name cannot be deleted as a file.
        if (c.fileStays) {
            fs::remove(dir / "hls.min.js");
            // writeFile creates missing parent folders, so hls.min.js becomes a folder with
            // something in it. An empty one could still be deleted like a file.
            writeFile(dir / "hls.min.js/inside", "x");
        }
        // reg.exe that deletes nothing: the key is still found afterwards.
        if (c.entryStays) zenity.addProgram("reg.exe", "#!/bin/sh\nexit 0\n");
        // The replaced reg.exe reports success, so the leftover entry can only be noticed by
        // looking for the key afterwards.
        auto st = run(dir);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().text, c.text);
        ASSERT_EQ(zenity.calls(), before + 2);
        auto msg = zenity.args(before + 2);
        EXPECT_TRUE(hasArg(msg, "--error"));
        EXPECT_EQ(option(msg, "title"), "TideWhistle Radio Uninstall");
        EXPECT_EQ(option(msg, "text"), c.text);
        // The uninstaller stays to be run again; no clean-up was started.
        EXPECT_FALSE(anyProcessNames(dir.string()));
        EXPECT_TRUE(fs::exists(dir / kUninstallerFile));
        // A leftover does not bring the rest back: what could be deleted stays deleted.
        EXPECT_FALSE(fs::exists(dir / kPlayerFile));
        // Must go before the next round, whose lay writes the registry entry again.
        fs::remove(zenity.bin() / "reg.exe");
        fs::remove_all(dir);
    }
}

TEST_F(SetupInstallUninstall, CopyOutsideTheInstallFolderRemovesNothing) {
    // A copy of the uninstaller in Downloads, beside files that share names
    // with the installation's: the entry names another folder.
    lay(dir);
    const fs::path downloads = home.home() / "Downloads";
    const std::vector<std::string> beside = {"brand.ico", "hls.min.js", "HLS-LICENSE.txt",
                                             kUninstallerFile};
    for (const auto& f : beside) writeFile(downloads / f, "user's " + f);
    // This copy has the uninstaller's name, so its own folder becomes the target. The refusal then
    // has to come from uninstallFrom, which finds that the entry names dir.
    auto target = tw::setup::uninstallTarget(downloads, downloads / kUninstallerFile, dir);
    EXPECT_EQ(target.folder, downloads);
    auto st = tw::setup::uninstallFrom(target, 0);
    ASSERT_FALSE(st.ok());
    const std::string text = "TideWhistle Radio is not installed in " + downloads.string() + ".";
    EXPECT_EQ(st.error().text, text);
    ASSERT_EQ(zenity.calls(), 1);
    EXPECT_TRUE(hasArg(zenity.args(1), "--error"));
    EXPECT_EQ(option(zenity.args(1), "text"), text);
    expectUntouched(dir);
    // Each file holds its own text, so a deleted or replaced one is noticed.
    for (const auto& f : beside) EXPECT_EQ(readFile(downloads / f), "user's " + f) << f;
}

TEST_F(SetupInstallUninstall, WithoutAnEntryOnlyTheStandardFolderIsUninstalled) {
    // An earlier run removed the entry but left files: the uninstaller in the
    // standard install folder still removes them; one anywhere else does not.
    const fs::path elsewhere = home.home() / "Downloads";
    struct Case {
        fs::path folder;
        bool removed;
    };
    for (const Case& c : {Case{dir, true}, Case{elsewhere, false}}) {
        SCOPED_TRACE(c.folder.string());
        const int before = zenity.calls();
        lay(c.folder);
        // lay always registers the folder, so the entry is taken away again to reach the state
        // being tested.
        ASSERT_TRUE(tw::setup::reg({"delete", tw::setup::kUninstallKey, "/f"}).ok());
        auto st = tw::setup::uninstallFrom(
            tw::setup::uninstallTarget(c.folder, c.folder / kUninstallerFile, dir), 0);
        EXPECT_EQ(st.ok(), c.removed) << (st.ok() ? "" : st.error().text);
        if (c.removed) {
            EXPECT_EQ(option(zenity.args(before + 2), "text"), "TideWhistle Radio was removed.");
            expectRemoved(c.folder);
        } else {
            // A refusal shows one dialog, whereas the successful round shows the question and then
            // the result.
            ASSERT_EQ(zenity.calls(), before + 1);
            EXPECT_EQ(option(zenity.args(before + 1), "text"),
                      "TideWhistle Radio is not installed in " + c.folder.string() + ".");
            // expectUntouched cannot be used here, since it requires the entry that was just
            // deleted.
            EXPECT_EQ(readFile(c.folder / kPlayerFile), "player");
            for (const char* f : kFiles) EXPECT_TRUE(fs::exists(c.folder / f)) << f;
            EXPECT_TRUE(shortcutsExist());
        }
    }
}

TEST_F(SetupInstallUninstall, FolderInPlaceOfThePlayerIsNamedAndNothingIsRemoved) {
    lay(dir);
    fs::remove(dir / kPlayerFile);
    // Turns the player's path into a folder with content that belongs to someone else.
    writeFile(dir / kPlayerFile / "inside", "x");
    auto st = run(dir);
    ASSERT_FALSE(st.ok());
    const std::string text =
        "There is a folder at " + (dir / kPlayerFile).string() + ". Move it away and try again.";
    EXPECT_EQ(st.error().text, text);
    // The folder is discovered after the user has agreed, so the error is the second dialog, and
    // nothing may have been removed by then.
    ASSERT_EQ(zenity.calls(), 2);
    EXPECT_TRUE(hasArg(zenity.args(2), "--error"));
    EXPECT_EQ(option(zenity.args(2), "text"), text);
    EXPECT_EQ(readFile(dir / kPlayerFile / "inside"), "x");
    for (const char* f : kFiles) EXPECT_TRUE(fs::exists(dir / f)) << f;
    EXPECT_TRUE(fs::exists(dir / kUninstallerFile));
    EXPECT_TRUE(shortcutsExist());
    EXPECT_TRUE(entryExists());
}

}  // namespace
