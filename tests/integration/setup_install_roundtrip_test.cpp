/*
 * Runs the setup harness through whole installations and checks what it leaves on disk. The
 * fixture points the harness at a fake home, registry, maker's site and zenity through the
 * environment, so a test only starts programs and then inspects files, exit statuses and recorded
 * dialogs. The tests cover a full install, run and uninstall, removal under a changed profile, two
 * workers at once and a failed download.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/strings.hpp"
#include "platform/process.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/wizard/wizard_child.hpp"
#include "setup_install_fakes.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"

namespace fs = std::filesystem;
using namespace tw::test;
using tw::setup::kPlayerFile;
using tw::setup::kUninstallerFile;

namespace {

const std::string kHarness = TW_SETUP_HARNESS;

using tw::test::eventually;

int run(const fs::path& program, const std::vector<std::string>& args) {
    auto r = tw::platform::runAndWait(program, args);
    EXPECT_TRUE(r.ok());
    return r ? r->exitCode : -1;
}

// The order of the members matters: home sets up the folders first, and the two servers must be
// running before reg and maker publish their addresses. GoogleTest builds a new fixture for each
// test, so dialog counts start at 0.
class SetupInstallRoundTrip : public ::testing::Test {
  protected:
    FakeHome home;
    FakeRegistry registry{makeAudioPackage()};
    FakeMakerSite site;
    FakeZenity zenity;
    EnvVar reg{"TW_TEST_REGISTRY", registry.base()};
    EnvVar maker{"TW_TEST_MAKER_HOME", site.home()};
    // This and the error file lie beside the home folder, not in it, so they do not show up in
    // listings of the home.
    fs::path browserArgs = home.tmp().parent_path() / "browser-args";
    fs::path errorFile = home.tmp().parent_path() / "TWSetup-roundtrip.txt";

    void SetUp() override {
        // The browser: it records how the player started it and leaves.
        zenity.addProgram("chromium",
                          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                              browserArgs.string() + "'\n");
    }

    // Waits until the fake browser has written its arguments, as the player starts it on its own
    // time. Returns an empty string if nothing arrives or there is no --app= option.
    std::string pageAddress() {
        if (!eventually([&] { return fs::exists(browserArgs) && !readFile(browserArgs).empty(); }))
            return "";
        std::string args = readFile(browserArgs);
        auto at = args.find("--app=");
        if (at == std::string::npos) return "";
        // Skips the 6 characters of "--app=" and stops before the line break that ends the
        // argument.
        return args.substr(at + 6, args.find('\n', at) - at - 6);
    }
};

TEST_F(SetupInstallRoundTrip, InstallRunUninstallLeavesOnlyTheLibrary) {
    site.setIcon(makeIco("brand"));
    // Taken before the install, as the state that the uninstall has to bring back.
    const auto before = listTree(home.home());
    const fs::path dir = home.installDir();

    ASSERT_EQ(run(kHarness, {"--install", "1", errorFile.string()}), 0);
    EXPECT_FALSE(fs::exists(errorFile));
    ASSERT_TRUE(fs::exists(dir / kPlayerFile));
    // The uninstaller is a byte-for-byte copy of the program that did the install.
    EXPECT_EQ(readFile(dir / kUninstallerFile), readFile(kHarness));

    {
        auto player = tw::setup::ChildProcess::start(dir / kPlayerFile, {}, false);
        ASSERT_TRUE(player.ok()) << player.error().text;
        std::string page = pageAddress();
        ASSERT_TRUE(tw::startsWith(page, "http://127.0.0.1:")) << page;
        std::string rest = page.substr(17);
        int port = std::stoi(rest.substr(0, rest.find('/')));
        std::string tokenPath = rest.substr(rest.find('/'));
        std::string host = "127.0.0.1:" + std::to_string(port);
        auto index = httpRequest(port, "GET", tokenPath, host);
        EXPECT_EQ(index.status, 200);
        auto hls = httpRequest(port, "GET", tokenPath + "hls.min.js", host);
        EXPECT_EQ(hls.status, 200);
        EXPECT_EQ(hls.body, registry.package().library);
        auto icon = httpRequest(port, "GET", tokenPath + "brand", host);
        EXPECT_EQ(icon.status, 200);
        EXPECT_EQ(icon.body, makeIco("brand"));

        // While it runs, the uninstaller refuses and removes nothing.
        ASSERT_EQ(run(dir / kUninstallerFile, {}), 0);
        // The fake answers 0 to the first dialog, as nothing was set up for it; the refusal is the
        // second.
        ASSERT_EQ(zenity.calls(), 2);
        EXPECT_EQ(option(zenity.args(2), "text"), "Close TideWhistle Radio before uninstalling.");
        EXPECT_TRUE(fs::exists(dir / "hls.min.js"));
        EXPECT_TRUE(fs::exists(home.desktop() / "TideWhistle Radio.desktop"));
        // The player ends here, as when the user closes it.
    }

    const fs::path dataDir = home.dataHome() / "TideWhistleRadio";
    ASSERT_TRUE(fs::is_directory(dataDir));
    // Stands for the user's library; its content is compared after the uninstall.
    writeFile(dataDir / "state.json", "{\"favorites\":[]}");

    // The uninstall entry's command, as the list of installed programs runs it.
    ASSERT_EQ(run(dir / kUninstallerFile, {"--uninstall"}), 0);
    // Numbers go on from the refused attempt, so this run made calls 3 and 4.
    ASSERT_EQ(zenity.calls(), 4);
    EXPECT_EQ(option(zenity.args(4), "text"), "TideWhistle Radio was removed.");
    // Polled, because the folder may still be there for a moment after the uninstaller has
    // returned.
    ASSERT_TRUE(eventually([&] { return !fs::exists(dir); }));

    EXPECT_EQ(readFile(dataDir / "state.json"), "{\"favorites\":[]}");
    std::vector<std::string> after;
    for (const auto& p : listTree(home.home())) {
        // The prefix ends in a slash, as folders do in the listing, so this skips the data folder
        // itself as well as its contents.
        if (tw::startsWith(p, ".local/share/TideWhistleRadio/")) continue;  // the library stays
        after.push_back(p);
    }
    // The extra folders are taken from what was found, so they are allowed but not required. Under
    // .config only folders qualify: a file left there still fails the comparison.
    std::vector<std::string> expected = before;
    // Folders that stay as Windows keeps them: the programs folder of the
    // install directory and the registry store's parent keys.
    for (const auto& p : after)
        if (p == ".local/share/Programs/" ||
            (tw::startsWith(p, ".config/TideWhistleRadio/") && p.back() == '/'))
            expected.push_back(p);
    // The additions were appended at the end, while the listing is sorted.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
}

TEST_F(SetupInstallRoundTrip, UninstallerStartedUnderAnotherProfileRemovesItsOwnFolder) {
    // Installed for one local application-data folder, removed while the
    // environment names another (a moved profile, another account).
    const fs::path first = home.home() / "X", second = home.home() / "Y";
    const fs::path dir = first / "Programs/TideWhistleRadio";
    {
        // Lives only for this block; leaving it unsets the variable again before the second value
        // is set.
        EnvVar local{"LOCALAPPDATA", first.string()};
        ASSERT_EQ(run(kHarness, {"--install", "1", errorFile.string()}), 0);
    }
    ASSERT_TRUE(fs::exists(dir / kPlayerFile));
    EnvVar local{"LOCALAPPDATA", second.string()};
    ASSERT_EQ(run(dir / kUninstallerFile, {"--uninstall"}), 0);
    ASSERT_EQ(zenity.calls(), 2);
    EXPECT_EQ(option(zenity.args(2), "text"), "TideWhistle Radio was removed.");
    EXPECT_TRUE(eventually([&] { return !fs::exists(dir); })) << listTree(dir).size();
    EXPECT_FALSE(fs::exists(home.applications() / "TideWhistle Radio.desktop"));
    EXPECT_FALSE(fs::exists(home.desktop() / "TideWhistle Radio.desktop"));
    // The folder named by the environment must not even be created on the way.
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(SetupInstallRoundTrip, TwoWorkersAtOnceBothInstall) {
    // The second waits for the first one's copy step instead of tripping
    // over its ".new" files.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<tw::setup::ChildProcess> workers;
        // Both are started before either is waited for, so that their work can overlap. Each has
        // its own error file, ending in 0 or 1, so a failure can be traced to its worker.
        for (int i = 0; i < 2; ++i) {
            auto w = tw::setup::ChildProcess::start(
                kHarness, {"--install", "0", errorFile.string() + std::to_string(i)}, false);
            ASSERT_TRUE(w.ok()) << w.error().text;
            workers.push_back(std::move(*w));
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(workers[std::size_t(i)].wait(), 0);
            const fs::path err = errorFile.string() + std::to_string(i);
            EXPECT_FALSE(fs::exists(err)) << (fs::exists(err) ? readFile(err) : "");
        }
        EXPECT_EQ(readFile(home.installDir() / kUninstallerFile), readFile(kHarness));
        // Lists the parent of the install directory, so leftovers beside it are found as well as
        // those inside. Later rounds install over the result of the earlier ones.
        for (const auto& name : listTree(home.installDir().parent_path()))
            EXPECT_FALSE(tw::endsWith(name, ".new") || tw::endsWith(name, ".lock")) << name;
    }
}

TEST_F(SetupInstallRoundTrip, WorkerWritesTheDownloadFailureToTheErrorFile) {
    // Replaces the address set by the fixture until the test ends.
    EnvVar down{"TW_TEST_REGISTRY", unreachableBase()};
    ASSERT_EQ(run(kHarness, {"--install", "0", errorFile.string()}), 1);
    std::string text = readFile(errorFile);
    const std::string first =
        "Could not download the audio component. Check your internet connection and try again.\n";
    EXPECT_TRUE(tw::startsWith(text, first)) << text;
    // The file holds two lines: the fixed message and then a detail, which must not be empty or
    // contain a line break.
    EXPECT_GT(text.size(), first.size());
    EXPECT_EQ(text.find('\n', first.size()), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(::stat(errorFile.c_str(), &st), 0);
    // The mask keeps the permission bits only: the owner may read and write, others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(home.installDir()));
    // The parent must be missing too: a failed download leaves no trace in the data folder's
    // programs.
    EXPECT_FALSE(fs::exists(home.dataHome() / "Programs"));
}

}  // namespace
