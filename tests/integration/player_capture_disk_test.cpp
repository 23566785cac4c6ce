// The real player on a small disk of its own (a tmpfs in a mount namespace
// of the test's): capture leaves its reserve of free space, and a library
// save that finds the disk full gets the space of the oldest held songs.
#include <sys/statvfs.h>

#include <fstream>

#include "player_capture_process.hpp"
#include "player_capture_station.hpp"
#include "util/query.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint64_t kDisk = 2 << 20;  // the tmpfs's size
// The smaller of 64 MiB and 5 % of the disk.
constexpr std::uint64_t kReserve = kDisk / 100 * 5;

std::uint64_t available(const fs::path& p) {
    struct statvfs st {};
    if (::statvfs(p.c_str(), &st) != 0) return 0;
    return std::uint64_t(st.f_bavail) * st.f_frsize;
}

// Plays the station through the player's relay until its end.
void listen(const Page& page, const StationAudio& audio, const std::vector<std::string>& titles) {
    IcyStation station(icyPlan(audio.bytes, 16000, titles), "audio/mpeg", 16000, false);
    auto heard = page.call("stream?url=" + queryEscape(station.url()) + "&id=" + kCaptureId);
    EXPECT_EQ(heard.status, 200);
    EXPECT_TRUE(heard.body == station.plan().audio);
}

std::string mount(const std::string& filler) {
    return "mkdir -p \"$D\" && mount -t tmpfs -o size=" + std::to_string(kDisk) + " tmpfs \"$D\"" +
           filler;
}

TEST(CaptureDiskProcess, CaptureLeavesItsReserveFree) {
    auto ns = mountNamespace();
    if (ns.empty()) GTEST_SKIP() << "no mount namespace for a small disk";
    TempDir work;
    StationAudio audio = encodeAudio(work.path(), "mp3", 12);
    ASSERT_FALSE(audio.bytes.empty()) << "ffmpeg and ffprobe must be installed";
    fs::path data = work.path() / "data";
    // 38 pages of 4 KiB free: a 64,000-byte song fits, but not with the
    // reserve (25 pages) kept.
    auto player =
        startPlayer(data, work.path(), ns,
                    mount(" && dd if=/dev/zero of=\"$D/filler\" bs=4k count=474 2>/dev/null"));
    auto page = waitForPage(work.path() / "page", 10s);
    ASSERT_TRUE(page) << readFile(work.path() / "stderr");
    fs::path disk = inViewOf(player->pid(), data);
    ASSERT_GT(available(disk), 2 * 65536u) << "the disk as the test expects it";
    ASSERT_LT(available(disk), kReserve + 64000) << "the disk as the test expects it";

    listen(*page, audio, {"One", "Two", "Three"});
    // The stream has ended once no song of it is running any more.
    EXPECT_TRUE(eventually([&] {
        auto list = page->call("tracks?id=" + kCaptureId);
        return list.status == 200 && list.body.find("\"running\":true") == std::string::npos;
    }));
    EXPECT_EQ(page->tracks(), 0) << "a song was kept past the reserve";
    EXPECT_GE(available(disk), kReserve);
}

TEST(CaptureDiskProcess, ASaveOnAFullDiskGetsTheSpaceOfTheOldestSongs) {
    struct Case {
        const char* name;
        bool capture;     // songs are held when the disk fills
        int status;       // of the save
        int tracksAfter;  // -1: no stream known
    } cases[] = {
        {"songs held: the oldest make room", true, 204, 1},
        {"nothing to give up", false, 500, -1},
    };
    auto ns = mountNamespace();
    if (ns.empty()) GTEST_SKIP() << "no mount namespace for a small disk";
    TempDir work;
    StationAudio audio = encodeAudio(work.path(), "mp3", 20);
    ASSERT_FALSE(audio.bytes.empty()) << "ffmpeg and ffprobe must be installed";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        fs::path data = t.path() / "data";
        auto player = startPlayer(data, t.path(), ns, mount(""));
        auto page = waitForPage(t.path() / "page", 10s);
        ASSERT_TRUE(page) << readFile(t.path() / "stderr");
        fs::path disk = inViewOf(player->pid(), data);
        const std::string old = "{\"stations\":[]}";
        ASSERT_EQ(page->post("state", old).status, 204);

        if (c.capture) {
            // Four held songs of 64,000 bytes; the fifth is cut off at the end.
            listen(*page, audio, {"One", "Two", "Three", "Four", "Five"});
            ASSERT_TRUE(eventually([&] { return page->tracks() == 4; }));
        }
        {
            // Everything else the disk has is taken by another program.
            std::ofstream filler(disk / "filler", std::ios::binary);
            std::string block(4096, 'f');
            while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
            }
        }
        ASSERT_LT(available(disk), 4096u);

        std::string library = "{\"stations\":[\"" + std::string(100000, 's') + "\"]}";
        EXPECT_EQ(page->post("state", library).status, c.status);
        EXPECT_EQ(readFile(disk / "state.json"), c.status == 204 ? library : old);
        EXPECT_EQ(page->tracks(), c.tracksAfter);
        if (c.tracksAfter == 1) {
            auto list = page->call("tracks?id=" + kCaptureId);
            EXPECT_NE(list.body.find("\"title\":\"Four\""), std::string::npos) << list.body;
        }
    }
}

}  // namespace
}  // namespace tw::test
