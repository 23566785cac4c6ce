/*
 * Runs the built player as a child process with a chosen environment and judges it by what it
 * leaves behind: exit status, data folder, radio.log, and the arguments recorded by a fake browser
 * script. Where no browser can be started the player exits by itself, so those tests wait for its
 * status first and then read the files. Where the fake browser runs, the player goes on serving,
 * and the test takes port and token from the recorded --app argument and sends requests to it. The
 * last test runs the harness program instead, which accepts short idle limits and writes its
 * address to a file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"
#include "support/temp_dir.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace tw::test {
namespace {

const fs::path kPlayer = fs::path(TW_BINARY_DIR) / "src/player/tidewhistle-radio";
const fs::path kHarness = fs::path(TW_BINARY_DIR) / "tests/tidewhistle-harness";

// Returns the permission bits without the file type, so a regular file's 0100600 becomes 0600. The
// setuid, setgid and sticky bits are kept and would make a comparison with 0700 fail. For a path
// that cannot be read the zeroed struct gives 0, which matches none of the expected modes.
unsigned mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Counts finished lines: text after the last newline is dropped, so "a\nb" gives just "a", while
// empty lines in between are kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A browser stand-in that records its arguments, one per line.
fs::path fakeBrowser(const fs::path& bin, const fs::path& record) {
    // The script writes to a .tmp file and renames it, so the record appears complete in one step;
    // waitForLines relies on this, as it reads as soon as the file exists. The path is put into
    // the shell text unquoted and must not contain spaces or shell characters.
    writeScript(bin / "microsoft-edge-stable",
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + record.string() +
                    ".tmp\n/bin/mv " + record.string() + ".tmp " + record.string() + "\n");
    return bin;
}

// Returns an empty list on timeout, so callers check the size before they index into it.
std::vector<std::string> waitForLines(const fs::path& p, std::chrono::milliseconds timeout) {
    if (!eventually([&] { return fs::exists(p); }, timeout)) return {};
    return lines(readFile(p));
}

TEST(Startup, DataFolderUsedAsIsWithOwnerOnlyModesAndOneLogLine) {
    TempDir t;
    // Neither level exists yet, so the player has to create the parent folder as well.
    fs::path data = t.path() / "given" / "data";
    auto env = baseEnv((t.path() / "emptybin").string());  // no browser, no zenity
    env.push_back("TIDEWHISTLE_DATA=" + data.string());
    ChildProcess p(kPlayer, {}, env, t.path() / "stderr");
    // A missing browser is reported in the log, not through the exit status.
    ASSERT_EQ(p.wait(10s), 0);
    for (auto d : {data, data / "cache", data / "images"}) EXPECT_EQ(mode(d), 0700u) << d;
    // A folder given through TIDEWHISTLE_DATA gets no application subfolder, unlike the fallback
    // locations tested below.
    EXPECT_FALSE(fs::exists(data / "TideWhistleRadio"));
    EXPECT_EQ(mode(data / "radio.log"), 0600u);
    auto log = lines(readFile(data / "radio.log"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        log[0],
        std::regex(
            R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Microsoft Edge or Google Chrome is required)")))
        << log[0];
    // A second run appends.
    ChildProcess again(kPlayer, {}, env, t.path() / "stderr2");
    ASSERT_EQ(again.wait(10s), 0);
    EXPECT_EQ(lines(readFile(data / "radio.log")).size(), 2u);
}

// Temporary save files that a killed player left behind are removed at the
// next start once they are more than a minute old; a fresh one may belong to
// a save in progress and stays.
TEST(Startup, LeftOverSaveFilesOlderThanAMinuteAreRemoved) {
    TempDir t;
    fs::path data = t.path() / "data";
    std::vector<fs::path> old, kept;
    for (auto d : {data, data / "cache", data / "images"}) {
        fs::create_directories(d);
        // Three files per folder separate the two conditions: this one has the name and the age,
        // .save-67890 has the name but is fresh, and other.json is old but has another name. Just
        // the first may go.
        old.push_back(d / ".save-12345");
        kept.push_back(d / ".save-67890");
        kept.push_back(d / "other.json");
        for (const auto& f : {old.back(), kept[kept.size() - 2], kept.back()}) writeFile(f, "x");
        auto twoMinutesAgo = fs::file_time_type::clock::now() - 2min;
        // Set after the files are written, since writing would renew the time.
        fs::last_write_time(old.back(), twoMinutesAgo);
        fs::last_write_time(kept.back(), twoMinutesAgo);
    }
    auto env = baseEnv((t.path() / "emptybin").string());
    env.push_back("TIDEWHISTLE_DATA=" + data.string());
    ChildProcess p(kPlayer, {}, env, t.path() / "stderr");
    // Once the player has exited its clean-up is over, so the checks below need no polling.
    ASSERT_EQ(p.wait(10s), 0);
    for (const auto& f : old) EXPECT_FALSE(fs::exists(f)) << f;
    for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
}

TEST(Startup, DataFolderFallsBackToLocalAppDataThenConfigFolder) {
    TempDir t;
    struct Case {
        std::vector<std::string> env;
        fs::path expected;
    };
    fs::path local = t.path() / "local", xdgData = t.path() / "xdgdata", config = t.path() / "cfg";
    // The cases go down the order of preference. The second and third set the earlier variables to
    // empty strings, which must count the same as unset; the third also empties HOME, so that the
    // config folder is what remains.
    const Case cases[] = {
        {{"LOCALAPPDATA=" + local.string()}, local / "TideWhistleRadio"},
        {{"TIDEWHISTLE_DATA=", "LOCALAPPDATA=", "XDG_DATA_HOME=" + xdgData.string()},
         xdgData / "TideWhistleRadio"},
        {{"LOCALAPPDATA=", "XDG_DATA_HOME=", "HOME=", "XDG_CONFIG_HOME=" + config.string()},
         config / "TideWhistleRadio"},
    };
    for (const auto& c : cases) {
        // Built from PATH and the case's own variables alone, so that no other setting steers the
        // choice of folder.
        std::vector<std::string> env{"PATH=" + (t.path() / "emptybin").string()};
        env.insert(env.end(), c.env.begin(), c.env.end());
        ChildProcess p(kPlayer, {}, env, t.path() / "stderr");
        ASSERT_EQ(p.wait(10s), 0);
        EXPECT_TRUE(fs::is_directory(c.expected / "cache")) << c.expected;
        EXPECT_TRUE(fs::exists(c.expected / "radio.log")) << c.expected;
    }
}

TEST(Startup, UncreatableDataFolderExitsWithStatusTwo) {
    TempDir t;
    writeFile(t.path() / "file", "x");
    auto env = baseEnv((t.path() / "emptybin").string());
    // The parent is a regular file, so creating the folder fails even for root, which a folder
    // without write permission would not ensure.
    env.push_back("TIDEWHISTLE_DATA=" + (t.path() / "file" / "sub").string());
    ChildProcess p(kPlayer, {}, env, t.path() / "stderr");
    ASSERT_EQ(p.wait(10s), 2);
    // Without a data folder there is no radio.log to write to, so the reason is looked for on
    // stderr.
    EXPECT_NE(readFile(t.path() / "stderr").find("mkdir"), std::string::npos);
}

TEST(Startup, BrowserThatCannotStartIsLoggedAndOthersNotTried) {
    TempDir t;
    fs::path bin = t.path() / "bin";
    // The script exists, but its interpreter does not, so the browser is found and then fails to
    // start.
    writeScript(bin / "microsoft-edge-stable", "#!/nonexistent/interpreter\n");
    fs::path record = t.path() / "chrome-args";
    writeScript(bin / "google-chrome", "#!/bin/sh\n/usr/bin/touch " + record.string() + "\n");
    auto env = baseEnv(bin.string());
    env.push_back("TIDEWHISTLE_DATA=" + (t.path() / "data").string());
    ChildProcess p(kPlayer, {}, env, t.path() / "stderr");
    ASSERT_EQ(p.wait(10s), 0);
    auto log = lines(readFile(t.path() / "data" / "radio.log"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("microsoft-edge-stable"), std::string::npos) << log[0];
    // Chrome would have created this file; its absence shows that a failed start does not lead on
    // to the next browser.
    EXPECT_FALSE(fs::exists(record));
}

// Port 0 means that the argument did not have the expected form.
struct PageAddress {
    int port = 0;
    std::string host, tokenPath;
};

PageAddress parsePage(const std::string& appArg) {
    std::smatch m;
    PageAddress a;
    static const std::regex re(R"(--app=http://(127\.0\.0\.1:(\d+))(/[0-9a-f]{32}/))");
    if (std::regex_match(appArg, m, re)) {
        a.host = m[1];
        a.port = std::stoi(m[2]);
        a.tokenPath = m[3];
    }
    return a;
}

TEST(Startup, BrowserGetsFiveArgumentsAndEachRunANewToken) {
    TempDir t;
    fs::path bin = fakeBrowser(t.path() / "bin", t.path() / "args");
    auto env = baseEnv(bin.string());
    fs::path data = t.path() / "data";
    env.push_back("TIDEWHISTLE_DATA=" + data.string());
    ChildProcess p(kPlayer, {}, env, t.path() / "stderr");
    auto args = waitForLines(t.path() / "args", 10s);
    // The first entry merely holds the place: port and token change with every run, so the
    // comparison starts at index 1 and parsePage checks args[0].
    std::vector<std::string> expected{
        "--app=", "--user-data-dir=" + (data / "BrowserProfile").string(), "--no-first-run",
        "--disable-background-mode", "--window-size=1280,800"};
    // Chromium refuses to run as root with its sandbox on, so a test run as root expects one more
    // argument at the end.
    if (::geteuid() == 0) expected.push_back("--no-sandbox");
    ASSERT_EQ(args.size(), expected.size());
    for (std::size_t i = 1; i < args.size(); ++i) EXPECT_EQ(args[i], expected[i]);
    auto page = parsePage(args[0]);
    ASSERT_NE(page.port, 0) << args[0];
    auto r = httpRequest(page.port, "GET", page.tokenPath + "beat", page.host);
    EXPECT_EQ(r.status, 204);

    // A second player gets another port and token; the first one's address is refused by it.
    fs::remove(t.path() / "args");
    ChildProcess second(kPlayer, {}, env, t.path() / "stderr2");
    // With the first record still in place this would return the first player's arguments at once.
    auto args2 = waitForLines(t.path() / "args", 10s);
    ASSERT_FALSE(args2.empty());
    auto page2 = parsePage(args2[0]);
    // The first player is still running and holds its port.
    EXPECT_NE(page2.port, page.port);
    EXPECT_NE(page2.tokenPath, page.tokenPath);
    // Port and host are right for the second player, so the old token is what gets the 404.
    EXPECT_EQ(httpRequest(page2.port, "GET", page.tokenPath + "beat", page2.host).status, 404);
}

// Resume at start plays without a click: only then does the app window get
// Chromium's autoplay permission, as a sixth argument.
TEST(Startup, BrowserGetsAutoplayOnlyWhenTheLibraryResumesAtStart) {
    // The last case holds a string where a boolean belongs; it must count as no.
    const struct {
        const char* state;  // nullptr: no document yet
        bool autoplay;
    } cases[] = {
        {nullptr, false},
        {R"({"favorites":[],"resume":false})", false},
        {R"({"history":[{"name":"A","url":"http://a.example/"}],"resume":true})", true},
        {R"({"resume":"yes"})", false},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that neither the state document nor the recorded
        // arguments carry over.
        TempDir t;
        fs::path bin = fakeBrowser(t.path() / "bin", t.path() / "args");
        auto env = baseEnv(bin.string());
        fs::path data = t.path() / "data";
        if (c.state) writeFile(data / "state.json", c.state);
        env.push_back("TIDEWHISTLE_DATA=" + data.string());
        ChildProcess p(kPlayer, {}, env, t.path() / "stderr");
        auto args = waitForLines(t.path() / "args", 10s);
        // A lower bound, because autoplay and running as root each add an argument.
        ASSERT_GE(args.size(), 5u) << (c.state ? c.state : "no document");
        bool has = std::find(args.begin(), args.end(),
                             "--autoplay-policy=no-user-gesture-required") != args.end();
        EXPECT_EQ(has, c.autoplay) << (c.state ? c.state : "no document");
        // The search above finds the flag at any position; this pins it to index 5. As root
        // without autoplay, args[5] is --no-sandbox and the comparison is false, as it should be.
        EXPECT_EQ(args.size() > 5 && args[5] == "--autoplay-policy=no-user-gesture-required",
                  c.autoplay)
            << "the sixth argument, before the platform's own";
    }
}

// The player ends by itself once beats stop, through the harness with a short
// idle limit (the shipped 15 s step and 90 s limit are checked as values in
// player_config_test).
TEST(StartupSmoke, EndsByItselfAfterTheLastBeat) {
    constexpr auto kLimit = 2000ms;
    TempDir t;
    auto env = baseEnv("/usr/bin:/bin");
    env.push_back("TIDEWHISTLE_DATA=" + (t.path() / "data").string());
    fs::path pageFile = t.path() / "page";
    ChildProcess p(kHarness,
                   {"--page-file", pageFile.string(), "--idle-step-ms", "20", "--idle-limit-ms",
                    std::to_string(kLimit.count())},
                   env, t.path() / "stderr");
    ASSERT_TRUE(eventually([&] { return fs::exists(pageFile); }));
    std::string address;
    std::ifstream(pageFile) >> address;
    // The page file holds the bare address, so the prefix is added to reuse parsePage.
    auto page = parsePage("--app=" + address);
    ASSERT_NE(page.port, 0) << address;
    auto html = httpRequest(page.port, "GET", page.tokenPath, page.host);
    EXPECT_EQ(html.status, 200);
    EXPECT_NE(html.body.find("app.js"), std::string::npos);
    EXPECT_EQ(httpRequest(page.port, "GET", page.tokenPath + "app.js", page.host).status, 200);

    // Beats for one and a half idle limits: the player holds on throughout.
    auto start = std::chrono::steady_clock::now();
    auto lastBeat = start;
    // 2000 ms * 3 / 2 gives 3000 ms of beats, so a limit counted from the start and not from the
    // last beat would end the player inside this loop.
    while (lastBeat - start < kLimit * 3 / 2) {
        lastBeat = std::chrono::steady_clock::now();  // no later than the beat itself
        ASSERT_EQ(httpRequest(page.port, "POST", page.tokenPath + "beat", page.host).status, 204);
        // A wait of zero just polls: an empty result means that the process is still running.
        ASSERT_FALSE(p.wait(0ms).has_value()) << "ended while beating";
    }
    // The bound is for failure only: the player must end, but how soon is
    // judged against the last beat alone.
    auto status = p.wait(kLimit + 60s);
    auto after = std::chrono::steady_clock::now() - lastBeat;
    ASSERT_TRUE(status.has_value()) << "still running long after the idle limit";
    EXPECT_EQ(*status, 0);
    // lastBeat was taken before the request was sent, so the player's own count began no earlier
    // and this bound holds.
    EXPECT_GT(after, kLimit);
    // Ending through silence is a normal exit and leaves no line in the log.
    EXPECT_TRUE(readFile(t.path() / "data" / "radio.log").empty());
}

}  // namespace
}  // namespace tw::test
