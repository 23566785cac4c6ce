// The capture store and the disk under it: the free space it leaves to
// everything else (read through a stand-in disk), a folder deleted while it
// runs, and giving up old songs to a save that found the disk full.
#include <gtest/gtest.h>

#include <atomic>

#include "player/capture/store.hpp"
#include "support/temp_dir.hpp"

namespace tw::test {
namespace {

namespace fs = std::filesystem;
using player::capture::DiskSpace;
using player::capture::Limits;
using player::capture::Lookup;
using player::capture::Recording;
using player::capture::SavedTrack;
using player::capture::SpaceReading;
using player::capture::Store;
using player::capture::TrackDownload;

const std::string kRaw = "application/octet-stream";  // kept byte for byte
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

std::string describe(const std::vector<SavedTrack>& tracks) {
    std::string out;
    for (const auto& t : tracks) {
        out += std::to_string(t.number) + ":" + t.title + (t.joinedLate ? " late" : "") +
               (t.running ? " running" : "") + " " + std::to_string(t.bytes) + ";";
    }
    return out;
}

std::vector<SavedTrack> listed(Store& store, const std::string& id) {
    store.drain();
    return store.list(id).value_or(std::vector<SavedTrack>{});
}

// "t:<title>" a title, "a:<n>" n bytes of audio; the stream keeps running.
std::unique_ptr<Recording> play(Store& store, const std::string& id,
                                const std::vector<std::string>& events) {
    auto rec = store.record(id, kRaw);
    EXPECT_TRUE(rec);
    if (!rec) return rec;
    for (const auto& e : events) {
        if (e.starts_with("a:"))
            rec->audio(std::string(std::stoul(e.substr(2)), 'x'));
        else
            rec->title(e.substr(2));
    }
    store.drain();
    return rec;
}

std::uint64_t folderBytes(const fs::path& folder) {
    std::uint64_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) n += it->file_size(ec);
    return n;
}

TEST(CaptureDisk, StopsAtTheReserveOf64MiBOrFivePercent) {
    struct Case {
        const char* name;
        std::optional<DiskSpace> disk;  // before the capture writes; nullopt: unreadable
        std::string tracks;
    } cases[] = {
        // 5 % is 5 MiB, below 64 MiB: room for the first song, not the second.
        {"small disk: five percent", DiskSpace{100 * kMiB, 5 * kMiB + 150}, "1:A late 100;"},
        {"small disk: room for both", DiskSpace{100 * kMiB, 5 * kMiB + 250},
         "1:A late 100;2:B 100;3:C running 10;"},
        // 5 % would be 512 MiB: the 64 MiB count holds.
        {"large disk: 64 MiB", DiskSpace{10240 * kMiB, 64 * kMiB + 150}, "1:A late 100;"},
        {"at the reserve already", DiskSpace{100 * kMiB, 5 * kMiB}, ""},
        {"unreadable disk", std::nullopt, "1:A late 100;2:B 100;3:C running 10;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path folder = dir.path() / "capture";
        std::atomic<int> readings{0};
        // A disk whose free space shrinks with what the capture wrote.
        SpaceReading space = [&](const fs::path& f) -> std::optional<DiskSpace> {
            ++readings;
            EXPECT_EQ(f, folder);
            if (!c.disk) return std::nullopt;
            std::uint64_t used = folderBytes(f);
            return DiskSpace{c.disk->capacity, c.disk->available - used};
        };
        Store store(folder, Limits{}, {}, space);
        auto rec = play(store, "s", {"t:A", "a:100", "t:B", "a:100", "t:C", "a:10"});
        auto tracks = listed(store, "s");
        EXPECT_EQ(describe(tracks), c.tracks);
        EXPECT_GT(readings.load(), 0);
        // The song cut off at the reserve leaves no file behind.
        std::uint64_t held = 0;
        for (const auto& t : tracks) held += t.bytes;
        EXPECT_EQ(folderBytes(folder), held);
    }
}

TEST(CaptureDisk, AFolderDeletedWhileRunningComesBackAndGoneFilesAreNotListed) {
    TempDir dir;
    fs::path folder = dir.path() / "capture";
    Store store(folder);
    auto rec = store.record("s", kRaw);
    ASSERT_TRUE(rec);
    rec->title("A");
    rec->audio("aaaa");
    rec->title("B");
    rec->audio("bb");
    EXPECT_EQ(describe(listed(store, "s")), "1:A late 4;2:B running 2;");
    rec.reset();  // no file open: Windows removes no folder with one
    EXPECT_EQ(describe(listed(store, "s")), "1:A late 4;");

    fs::remove_all(folder);
    // A's file went with the folder, so A can no longer be downloaded.
    EXPECT_EQ(describe(listed(store, "s")), "");
    // The next stream makes the folder again.
    rec = store.record("t", kRaw);
    ASSERT_TRUE(rec);
    rec->title("C");
    rec->audio("ccc");
    rec->title("D");
    rec->audio("d");
    EXPECT_EQ(describe(listed(store, "t")), "1:C late 3;2:D running 1;");
    EXPECT_TRUE(fs::is_directory(folder));
    TrackDownload d;
    ASSERT_EQ(store.find("t", 1, d), Lookup::found);
    EXPECT_EQ(readFile(d.path()), "ccc");
#ifndef _WIN32
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

TEST(CaptureDisk, ReleaseGivesUpTheOldestFinishedSongsOfAllStreams) {
    struct Case {
        const char* name;
        std::uint64_t asked;
        std::uint64_t freed;
        std::string one, two;  // what stays of each stream
    } cases[] = {
        {"nothing asked", 0, 0, "1:A late 10;2:B 20;3:C running 5;", "1:X late 40;2:Y running 7;"},
        {"one byte: the oldest song", 1, 10, "2:B 20;3:C running 5;", "1:X late 40;2:Y running 7;"},
        {"across streams, oldest first", 31, 50, "2:B 20;3:C running 5;", "2:Y running 7;"},
        {"more than there is: running songs stay", 1000, 70, "3:C running 5;", "2:Y running 7;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Store store(dir.path() / "capture");
        auto one = store.record("one", kRaw);
        auto two = store.record("two", kRaw);
        one->title("A");
        one->audio(std::string(10, 'a'));
        one->title("B");
        two->title("X");
        two->audio(std::string(40, 'x'));
        two->title("Y");
        two->audio(std::string(7, 'y'));
        one->audio(std::string(20, 'b'));
        one->title("C");
        one->audio(std::string(5, 'c'));
        store.drain();
        std::uint64_t before = folderBytes(dir.path() / "capture");
        EXPECT_EQ(store.release(c.asked), c.freed);
        EXPECT_EQ(describe(listed(store, "one")), c.one);
        EXPECT_EQ(describe(listed(store, "two")), c.two);
        EXPECT_EQ(folderBytes(dir.path() / "capture"), before - c.freed);
    }
}

}  // namespace
}  // namespace tw::test
