// The capture in the real player process: the folder is cleared at start-up
// and at exit, and a read-only or full capture folder changes nothing for
// the listener while the routes answer an empty list. The odd folders are
// tmpfs mounts in a mount namespace of the test's own.
#include <boost/json.hpp>
#include <regex>
#include <thread>

#include "platform/process.hpp"
#include "player_capture_station.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"
#include "util/query.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kHarness = fs::path(TW_BINARY_DIR) / "tests/tidewhistle-harness";
const std::string kId = "9b2c1c1e-5f7a-4c1e-8e0d-3a6f1d2b4c5e";

// unshare's flags for a mount namespace we may change, or nothing when this
// system lets us have none.
std::vector<std::string> mountNamespace() {
    auto unshare = platform::findOnPath("unshare");
    if (!unshare) return {};
    std::vector<std::string> flags = {platform::runningAsRoot() ? "-m" : "-Urm"};
    auto probe = platform::runAndWait(
        *unshare, {flags[0], "sh", "-c", "mount -t tmpfs tmpfs /mnt && umount /mnt"});
    if (!probe || probe->exitCode != 0) return {};
    return flags;
}

struct Page {
    int port = 0;
    std::string host, token;
    HttpResponse call(const std::string& route) const {
        return httpRequest(port, "GET", token + route, host);
    }
};

std::optional<Page> waitForPage(const fs::path& file, std::chrono::milliseconds timeout) {
    static const std::regex re(R"(http://(127\.0\.0\.1:(\d+))(/[0-9a-f]{32}/)\s*)");
    std::optional<Page> page;
    eventually(
        [&] {
            std::smatch m;
            std::string text = fs::exists(file) ? readFile(file) : "";
            if (std::regex_match(text, m, re)) page = Page{std::stoi(m[2]), m[1], m[3]};
            return page.has_value();
        },
        timeout);
    return page;
}

TEST(CaptureProcess, OddFoldersLeaveListeningUntouched) {
    struct Case {
        const char* name;
        // Run in the namespace before the player starts; $D is the data directory.
        std::string prepare;
        std::size_t tracks;
    };
    const Case cases[] = {
        {"usual folder", "", 3},
        {"read-only folder", "mkdir -p \"$D/capture\" && mount -t tmpfs -o ro tmpfs \"$D/capture\"",
         0},
        {"full disk",
         "mkdir -p \"$D\" && mount -t tmpfs -o size=256k tmpfs \"$D\" && "
         "{ dd if=/dev/zero of=\"$D/filler\" bs=4k 2>/dev/null; true; }",
         0},
    };
    auto ns = mountNamespace();
    if (ns.empty()) GTEST_SKIP() << "no mount namespace for the odd folders";
    TempDir work;
    StationAudio audio = encodeAudio(work.path(), "mp3", 12);
    ASSERT_FALSE(audio.bytes.empty()) << "ffmpeg and ffprobe must be installed";
    const std::vector<std::string> titles = {"One", "Two", "Three", "Four"};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        fs::path data = t.path() / "data", pageFile = t.path() / "page";
        // Left by a killed run.
        writeFile(data / "capture" / "3.track", "old");
        std::string script = (c.prepare.empty() ? "" : c.prepare + " && ") + "exec \"$@\"";
        std::vector<std::string> args = {ns[0],
                                         "sh",
                                         "-c",
                                         script,
                                         "sh",
                                         kHarness.string(),
                                         "--page-file",
                                         pageFile.string(),
                                         "--idle-step-ms",
                                         "100",
                                         "--idle-limit-ms",
                                         "4000"};
        auto env = baseEnv("/usr/sbin:/usr/bin:/sbin:/bin");
        env.push_back("TIDEWHISTLE_DATA=" + data.string());
        env.push_back("D=" + data.string());
        ChildProcess player(*platform::findOnPath("unshare"), args, env, t.path() / "stderr");
        auto page = waitForPage(pageFile, 10s);
        ASSERT_TRUE(page) << readFile(t.path() / "stderr");
        if (c.prepare.empty()) {
            EXPECT_FALSE(fs::exists(data / "capture" / "3.track"));
        }

        IcyStation station(icyPlan(audio.bytes, 16000, titles), "audio/mpeg", 16000, false);
        auto heard = page->call("stream?url=" + queryEscape(station.url()) + "&id=" + kId);
        EXPECT_EQ(heard.status, 200);
        EXPECT_TRUE(heard.body == station.plan().audio);

        std::size_t count = 99;
        eventually([&] {
            auto list = page->call("tracks?id=" + kId);
            EXPECT_EQ(list.status, 200) << list.body;
            if (list.status != 200) return true;
            count = boost::json::parse(list.body).at("tracks").as_array().size();
            return count == c.tracks;
        });
        EXPECT_EQ(count, c.tracks);
        if (c.tracks == 0) {
            EXPECT_EQ(page->call("tracks?id=" + kId).body, "{\"tracks\":[]}\n");
        }

        if (c.prepare.empty()) {
            EXPECT_EQ(page->call("track?id=" + kId + "&track=2").status, 200);
            EXPECT_FALSE(fs::is_empty(data / "capture"));
            // Without beats the player ends by itself and takes the files along.
            EXPECT_EQ(player.wait(15s), 0);
            EXPECT_TRUE(fs::is_empty(data / "capture"));
        }
    }
}

}  // namespace
}  // namespace tw::test
