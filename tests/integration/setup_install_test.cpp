/*
 * Runs whole installations against a fake home, a fake package registry and a fake maker site,
 * then inspects what is left on disk and in the uninstall entry. The fixture points the install
 * config at the fakes, and expectInstalled holds the complete picture of a finished installation.
 * Tests of refused installs put marker text into installed files first and then check that the
 * markers survived. Where a program must be in use, a copy of /bin/sleep is started from the
 * installed path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "core/strings.hpp"
#include "setup/install/install.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/install/install_lock.hpp"
#include "setup/install/payload.hpp"
#include "setup/install/shortcuts_desktop.hpp"
#include "setup/system/reg.hpp"
#include "setup/wizard/wizard_child.hpp"
#include "setup_icon_tls_site.hpp"
#include "setup_install_fakes.hpp"
#include "support/eventually.hpp"
#include "support/thread_state.hpp"

namespace fs = std::filesystem;
using namespace tw::test;
using tw::setup::kPlayerFile;
using tw::setup::kUninstallerFile;

namespace {

// The mask drops the file type but keeps setuid, setgid and sticky, so a comparison with 0755 also
// fails if one of those is set.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// An absent result becomes an empty list, which lets the failed first install be checked with
// empty().
std::vector<tw::setup::RegValue> entry() {
    auto root = tw::setup::regStoreDir();
    EXPECT_TRUE(root.has_value());
    return tw::setup::regStoreValues(*root, tw::setup::kUninstallKey)
        .value_or(std::vector<tw::setup::RegValue>{});
}

// Returns the names instead of a count, so comparing with an empty vector prints whatever was left
// behind.
std::vector<std::string> stagingLeftovers(const FakeHome& home) {
    std::vector<std::string> out;
    for (const auto& name : listTree(home.tmp()))
        if (tw::startsWith(name, "TideWhistleSetup-")) out.push_back(name);
    return out;
}

class SetupInstallWhole : public ::testing::Test {
  protected:
    // Members are initialised in the order written here: setupExe needs home, and config takes its
    // addresses from registry and site, so these must come first.
    FakeHome home;
    FakeRegistry registry{makeAudioPackage()};
    FakeMakerSite site;
    fs::path setupExe = home.home() / "Downloads/tidewhistle-radio-setup";
    tw::setup::SetupConfig config{registry.base(), site.home()};

    void SetUp() override {
        // Any bytes will do, because the program is only copied. They come back as the expected
        // content of the installed uninstaller.
        writeFile(setupExe, "the setup program's own bytes");
        config.siteAllow = loopbackOrPublic;
    }

    // iconLocation is brand.ico when the site gave an icon and the player otherwise. The desktop
    // flag says whether a desktop launcher should exist now, which is not the same as whether the
    // latest run asked for one.
    void expectInstalled(const fs::path& iconLocation, bool desktop) {
        const fs::path dir = home.installDir();
        EXPECT_EQ(readFile(dir / kPlayerFile), tw::setup::playerPayload());
        EXPECT_EQ(readFile(dir / "hls.min.js"), registry.package().library);
        EXPECT_EQ(readFile(dir / "HLS-LICENSE.txt"), registry.package().license);
        // setupExe is read at the time of the check, so a test that rewrites it before
        // reinstalling expects the new bytes here.
        EXPECT_EQ(readFile(dir / kUninstallerFile), readFile(setupExe));
        // The library and the license text get the same mode as the two programs.
        for (const char* name : {kPlayerFile, "hls.min.js", "HLS-LICENSE.txt", kUninstallerFile})
            EXPECT_EQ(modeOf(dir / name), 0755u) << name;
        EXPECT_EQ(modeOf(dir), 0755u);
        // A name ending in .new would be a copy that was written beside its target and never moved
        // into place.
        for (const auto& name : listTree(dir)) EXPECT_FALSE(tw::endsWith(name, ".new")) << name;

        // The expected text comes from desktopEntry itself, so this checks the arguments, the
        // places and the modes. The quoting inside the text is checked in PathWithQuotesAndSpaces.
        const std::string launcher =
            tw::setup::desktopEntry({dir / kPlayerFile, dir, iconLocation});
        EXPECT_EQ(readFile(home.applications() / "TideWhistle Radio.desktop"), launcher);
        EXPECT_EQ(modeOf(home.applications() / "TideWhistle Radio.desktop"), 0644u);
        if (desktop) {
            EXPECT_EQ(readFile(home.desktop() / "TideWhistle Radio.desktop"), launcher);
            EXPECT_EQ(modeOf(home.desktop() / "TideWhistle Radio.desktop"), 0755u);
        } else {
            EXPECT_FALSE(fs::exists(home.desktop() / "TideWhistle Radio.desktop"));
        }

        auto values = entry();
        // Vectors compare element by element, so the order of the seven values is part of what is
        // expected, and tests may index into it.
        std::vector<std::string> names, types, data;
        for (const auto& v : values) {
            names.push_back(v.name);
            types.push_back(v.type);
            data.push_back(v.data);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"DisplayName", "DisplayVersion", "Publisher",
                                                   "InstallLocation", "DisplayIcon",
                                                   "UninstallString", "URLInfoAbout"}));
        EXPECT_EQ(types, std::vector<std::string>(7, "REG_SZ"));
        // Only the program's path is inside the quotes of the uninstall command. The switch
        // follows outside, so a path with spaces still splits correctly.
        EXPECT_EQ(
            data,
            (std::vector<std::string>{
                "TideWhistle Radio", "0.3.0", "TideWhistle", dir.string(), iconLocation.string(),
                "\"" + (dir / kUninstallerFile).string() + "\" --uninstall", site.home()}));
        EXPECT_EQ(stagingLeftovers(home), std::vector<std::string>{});
        // The lock's file has to be gone as well, not merely unlocked.
        EXPECT_FALSE(fs::exists(tw::setup::installLockPath(dir)));
    }
};

TEST_F(SetupInstallWhole, WithoutBrandIconEverythingPointsAtThePlayer) {
    auto st = tw::setup::install(config, home.installDir(), setupExe, false);
    ASSERT_TRUE(st.ok()) << st.error().text;
    EXPECT_FALSE(fs::exists(home.installDir() / "brand.ico"));
    expectInstalled(home.installDir() / kPlayerFile, false);
    // Shows that the site was asked and had no icon, so the fallback to the player is not the
    // result of a skipped lookup.
    EXPECT_GT(site.requests(), 0);
}

TEST_F(SetupInstallWhole, BrandIconFromTheSiteWithDesktopShortcut) {
    site.setIcon(makeIco("first"));
    auto st = tw::setup::install(config, home.installDir(), setupExe, true);
    ASSERT_TRUE(st.ok()) << st.error().text;
    EXPECT_EQ(readFile(home.installDir() / "brand.ico"), makeIco("first"));
    // The icon is plain data and gets 0644, unlike the copied files at 0755.
    EXPECT_EQ(modeOf(home.installDir() / "brand.ico"), 0644u);
    expectInstalled(home.installDir() / "brand.ico", true);
}

TEST_F(SetupInstallWhole, ReinstallKeepsValidBrandIconAndReplacesTheRest) {
    site.setIcon(makeIco("first"));
    ASSERT_TRUE(tw::setup::install(config, home.installDir(), setupExe, true).ok());
    // Kept to show that the second run leaves the note beside the icon alone as well.
    const std::string source = readFile(home.installDir() / "brand-source.txt");

    // Damage what the copy step and the shortcuts own, change the site's icon
    // and the setup program.
    writeFile(home.installDir() / kPlayerFile, "stale player");
    writeFile(home.installDir() / "hls.min.js", "stale");
    // One file is missing while the others are stale, so the reinstall has to restore as well as
    // overwrite.
    fs::remove(home.installDir() / "HLS-LICENSE.txt");
    writeFile(home.applications() / "TideWhistle Radio.desktop", "stale");
    site.setIcon(makeIco("second"));
    writeFile(setupExe, "a newer setup program");
    // Counted after the first install. An equal count later proves that the second run made no
    // request at all, which is why the icon "second" never appears.
    const int before = site.requests();

    auto st = tw::setup::install(config, home.installDir(), setupExe, false);
    ASSERT_TRUE(st.ok()) << st.error().text;
    EXPECT_EQ(readFile(home.installDir() / "brand.ico"), makeIco("first"));
    EXPECT_EQ(readFile(home.installDir() / "brand-source.txt"), source);
    EXPECT_EQ(site.requests(), before);
    // The desktop launcher of the first run stays; the Start-menu one is new.
    expectInstalled(home.installDir() / "brand.ico", true);
}

TEST_F(SetupInstallWhole, NetworkFailureOnFirstInstallLeavesNothing) {
    // Only the registry is out of reach. The maker site still answers, so its request count at the
    // end tells whether the install got that far.
    config.registryBase = unreachableBase();
    auto st = tw::setup::install(config, home.installDir(), setupExe, true);
    ASSERT_FALSE(st.ok());
    const std::string first =
        "Could not download the audio component. Check your internet connection and try again.\n";
    EXPECT_TRUE(tw::startsWith(st.error().text, first)) << st.error().text;
    EXPECT_GT(st.error().text.size(), first.size());
    // The message is the fixed line plus exactly one line of detail: it is longer than the first
    // line, and no further newline follows.
    EXPECT_EQ(st.error().text.find('\n', first.size()), std::string::npos);
    EXPECT_FALSE(fs::exists(home.installDir()));
    // The folder that would hold the install directory must not be left behind either.
    EXPECT_FALSE(fs::exists(home.installDir().parent_path()));
    EXPECT_EQ(stagingLeftovers(home), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(home.applications() / "TideWhistle Radio.desktop"));
    EXPECT_TRUE(entry().empty());
    // The registry download comes before the icon lookup, so its failure ends the install before
    // the site is contacted.
    EXPECT_EQ(site.requests(), 0);
}

TEST_F(SetupInstallWhole, RunningPlayerStopsTheCopyAtItsFirstFile) {
    ASSERT_TRUE(tw::setup::install(config, home.installDir(), setupExe, false).ok());
    // A program that runs from the player's file, as the player would.
    const fs::path player = home.installDir() / kPlayerFile;
    // copy_file refuses an existing target by default, so the installed player has to go first.
    fs::remove(player);
    fs::copy_file("/bin/sleep", player);
    auto running = tw::setup::ChildProcess::start(player, {"30"}, false);
    ASSERT_TRUE(running.ok()) << running.error().text;
    // The player is copied first. If the copy stops there, this marker is still in place
    // afterwards.
    writeFile(home.installDir() / "hls.min.js", "old library");

    auto st = tw::setup::install(config, home.installDir(), setupExe, false);
    ASSERT_FALSE(st.ok());
    // Only the start is compared, since further detail follows the advice.
    EXPECT_TRUE(tw::startsWith(st.error().text, "Close TideWhistle Radio and try again. "))
        << st.error().text;
    EXPECT_FALSE(fs::exists(player.string() + ".new"));
    EXPECT_EQ(readFile(player), readFile("/bin/sleep"));
    EXPECT_EQ(readFile(home.installDir() / "hls.min.js"), "old library");
    EXPECT_EQ(stagingLeftovers(home), std::vector<std::string>{});
}

TEST_F(SetupInstallWhole, PathWithQuotesAndSpaces) {
    const fs::path dir = home.dataHome() / "Programs/O'Brien \u2018Radio\u2019 & co";
    auto st = tw::setup::install(config, dir, setupExe, true);
    ASSERT_TRUE(st.ok()) << st.error().text;
    EXPECT_EQ(readFile(dir / kPlayerFile), tw::setup::playerPayload());
    const std::string launcher = readFile(home.desktop() / "TideWhistle Radio.desktop");
    // Apostrophe, curly quotes, spaces and ampersand are expected unchanged between the double
    // quotes of the Exec line.
    EXPECT_NE(launcher.find("Exec=\"" + (dir / kPlayerFile).string() + "\"\n"), std::string::npos)
        << launcher;
    auto values = entry();
    // Must stop the test on a mismatch, because index 5, the uninstall command, is read next.
    ASSERT_EQ(values.size(), 7u);
    EXPECT_EQ(values[5].data, "\"" + (dir / kUninstallerFile).string() + "\" --uninstall");
}

TEST_F(SetupInstallWhole, RunningUninstallerIsNamedAndNothingIsReplaced) {
    ASSERT_TRUE(tw::setup::install(config, home.installDir(), setupExe, false).ok());
    // The uninstaller's confirmation is open: its program runs.
    const fs::path uninstaller = home.installDir() / kUninstallerFile;
    fs::remove(uninstaller);
    fs::copy_file("/bin/sleep", uninstaller);
    auto running = tw::setup::ChildProcess::start(uninstaller, {"30"}, false);
    ASSERT_TRUE(running.ok()) << running.error().text;
    // Neither of these two files is in use. They must stay old all the same, so a busy uninstaller
    // may not leave a half-replaced installation.
    writeFile(home.installDir() / kPlayerFile, "old player");
    writeFile(home.installDir() / "hls.min.js", "old library");

    auto st = tw::setup::install(config, home.installDir(), setupExe, false);
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(
        tw::startsWith(st.error().text, "Close TideWhistle Radio Uninstall and try again. "))
        << st.error().text;
    EXPECT_EQ(readFile(home.installDir() / kPlayerFile), "old player");
    EXPECT_EQ(readFile(home.installDir() / "hls.min.js"), "old library");
    for (const auto& name : listTree(home.installDir()))
        EXPECT_FALSE(tw::endsWith(name, ".new")) << name;
    // A refused install gives up its lock too; otherwise the next attempt would find it.
    EXPECT_FALSE(fs::exists(tw::setup::installLockPath(home.installDir())));
}

TEST_F(SetupInstallWhole, AnotherInstallHoldingTheLockIsWaitedForABoundedTime) {
    ASSERT_TRUE(tw::setup::install(config, home.installDir(), setupExe, false).ok());
    writeFile(home.installDir() / "hls.min.js", "old library");
    auto held = tw::platform::tryLock(tw::setup::installLockPath(home.installDir()));
    // Two levels are checked: the attempt itself worked, and it obtained the lock.
    ASSERT_TRUE(held.ok() && held->has_value());

    // Short, so that the refusal comes quickly. The 20 seconds further down are an upper limit
    // that the release should cut short.
    config.installLockWait = std::chrono::milliseconds(300);
    auto st = tw::setup::install(config, home.installDir(), setupExe, false);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text, "Another installation is running.");
    EXPECT_EQ(readFile(home.installDir() / "hls.min.js"), "old library");
    EXPECT_EQ(stagingLeftovers(home), std::vector<std::string>{});

    // Released while the second one waits: it goes on and finishes.
    config.installLockWait = std::chrono::seconds(20);
    // Taken on this thread, the one that calls install below. Inside the lambda it would name the
    // releasing thread.
    const int installer = tw::test::threadId();
    std::thread release([&held, installer] {
        // Released once the installer sleeps between its tries of the lock.
        tw::test::eventually([&] { return tw::test::threadAsleep(installer); });
        // Runs whether or not the wait saw the installer asleep, so the lock is given up in either
        // case.
        held->reset();
    });
    st = tw::setup::install(config, home.installDir(), setupExe, false);
    // Has to come before the ASSERT: a failed one returns from the test, and destroying a thread
    // that is still joinable terminates the whole process.
    release.join();
    ASSERT_TRUE(st.ok()) << st.error().text;
    expectInstalled(home.installDir() / kPlayerFile, false);
}

}  // namespace
