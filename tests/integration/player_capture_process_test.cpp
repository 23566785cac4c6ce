// The capture in the real player process: the folder is cleared at start-up
// and at every exit it can see (its own, SIGTERM, SIGINT, SIGHUP), and a
// read-only or full capture folder changes nothing for the listener while
// the routes answer an empty list. The odd folders are tmpfs mounts in a
// mount namespace of the test's own.
#include <csignal>
#include <thread>

#include "player_capture_process.hpp"
#include "player_capture_station.hpp"
#include "util/query.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string& kId = kCaptureId;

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
        auto player = startPlayer(data, t.path(), ns, c.prepare);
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
            EXPECT_EQ(player->wait(15s), 0);
            EXPECT_TRUE(fs::is_empty(data / "capture"));
        }
    }
}

TEST(CaptureProcess, HeldSongsGoWhenThePlayerIsToldToEnd) {
    TempDir work;
    StationAudio audio = encodeAudio(work.path(), "mp3", 12);
    ASSERT_FALSE(audio.bytes.empty()) << "ffmpeg and ffprobe must be installed";
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        TempDir t;
        fs::path data = t.path() / "data";
        auto player = startPlayer(data, t.path());
        auto page = waitForPage(t.path() / "page", 10s);
        ASSERT_TRUE(page) << readFile(t.path() / "stderr");
        IcyStation station(icyPlan(audio.bytes, 16000, {"One", "Two", "Three"}), "audio/mpeg",
                           16000, false);
        EXPECT_EQ(page->call("stream?url=" + queryEscape(station.url()) + "&id=" + kId).status,
                  200);
        EXPECT_TRUE(eventually([&] { return page->tracks() == 2; }));
        ASSERT_FALSE(fs::is_empty(data / "capture"));

        ::kill(player->pid(), sig);
        // It still ends as the signal ends it, after the clean-up.
        EXPECT_EQ(player->wait(15s), 128 + sig);
        EXPECT_TRUE(fs::is_empty(data / "capture"));
    }
}

}  // namespace
}  // namespace tw::test
