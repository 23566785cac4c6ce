// The capture store on real files in a temporary folder, with its writer
// thread, and clocks the tests move by hand.
#include <gtest/gtest.h>

#include <atomic>

#include "player/capture/store.hpp"
#include "player_capture_frames.hpp"
#include "support/temp_dir.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using player::capture::Limits;
using player::capture::Lookup;
using player::capture::Recording;
using player::capture::SavedTrack;
using player::capture::Store;
using player::capture::TrackDownload;

const std::string kRaw = "application/octet-stream";  // kept byte for byte

// The steady clock stands still until advance() moves it, so ages and durations in the tests are
// exact. The ticks are atomic because the store's writer thread may read them while a test moves
// them. clocks() hands out a lambda that holds this object's address, so the object must outlive
// the store and stay where it is.
struct TestClock {
    std::atomic<std::chrono::steady_clock::rep> ticks{
        std::chrono::steady_clock::now().time_since_epoch().count()};
    void advance(std::chrono::steady_clock::duration d) { ticks += d.count(); }
    player::capture::Clocks clocks() {
        return {[this] {
                    return std::chrono::steady_clock::time_point(
                        std::chrono::steady_clock::duration(ticks.load()));
                },
                [] {
                    // The wall clock is one fixed moment, 50 times 365 days after the epoch.
                    // advance() does not move it, so only the steady clock can make anything
                    // expire or run too long.
                    return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
                }};
    }
};

struct Fixture {
    explicit Fixture(Limits limits = {}) : store(dir.path() / "capture", limits, clock.clocks()) {}
    // Draining first lets the writer thread finish what is queued, so the answer does not depend
    // on timing. An unknown id fails the test but returns an empty list, so the caller's
    // comparison still runs.
    std::vector<SavedTrack> list(const std::string& id) {
        store.drain();
        auto l = store.list(id);
        EXPECT_TRUE(l.has_value()) << id;
        return l.value_or(std::vector<SavedTrack>{});
    }
    // Reads a finished track back from the disk. A track that is still running gives "<not found>"
    // just as an unknown one does; only a direct call of find() tells them apart.
    std::string bytes(const std::string& id, int number) {
        store.drain();
        TrackDownload d;
        if (store.find(id, number, d) != Lookup::found) return "<not found>";
        return readFile(d.path());
    }
    // Counts the files directly in the capture folder, adding 1 for each regular file and 0 for
    // anything else. This shows what is on the disk, apart from what list() reports.
    std::size_t files() {
        store.drain();
        std::size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(dir.path() / "capture"))
            n += e.is_regular_file();
        return n;
    }
    // The order of these three matters: the store is built last because it needs the folder's path
    // and the clock, and it is destroyed first, while both still exist.
    TempDir dir;
    TestClock clock;
    Store store;
};

// One line per track: number, title, flags and size.
std::string describe(const std::vector<SavedTrack>& tracks) {
    std::string out;
    for (const auto& t : tracks) {
        out += std::to_string(t.number) + ":" + t.title + (t.joinedLate ? " late" : "") +
               (t.running ? " running" : "") + " " + std::to_string(t.bytes) + ";";
    }
    return out;
}

TEST(CaptureStore, SplitsAtTitleChanges) {
    struct Case {
        const char* name;
        // "a:<n>" audio of n bytes, "t:<title>" a title, "end" the stream ends.
        std::vector<std::string> events;
        std::string tracks;
    };
    // In the first case the 100 bytes before title A and the 50 after it form one late track of
    // 150. The second "t:B" repeats the title and cuts nothing, so B holds 70 + 30 = 100. Where
    // the stream ends, the running track is missing from the list, since its end was never heard.
    const Case cases[] = {
        {"three changes",
         {"a:100", "t:A", "a:50", "t:B", "a:70", "t:B", "a:30", "t:C", "a:20", "t:D", "a:5"},
         "1:A late 150;2:B 100;3:C 20;4:D running 5;"},
        {"the end cuts the running track off",
         {"a:100", "t:A", "a:50", "t:B", "a:70", "end"},
         "1:A late 150;"},
        {"an empty first title names the joined track",
         {"a:10", "t:", "a:10", "t:X", "a:1"},
         "1: late 20;2:X running 1;"},
        {"no title at all", {"a:100", "a:100", "end"}, ""},
        {"a title before any audio", {"t:A", "a:10", "t:B", "a:3"}, "1:A late 10;2:B running 3;"},
        {"a change back is a change",
         {"a:1", "t:A", "a:2", "t:B", "a:3", "t:A", "a:4"},
         "1:A late 3;2:B 3;3:A running 4;"},
    };
    for (const auto& c : cases) {
        // A new store for each case lets every case use the same id and count its tracks from 1.
        Fixture f;
        auto rec = f.store.record("stream-1", kRaw);
        ASSERT_TRUE(rec) << c.name;
        std::string audio;
        char next = 'a';
        for (const auto& e : c.events) {
            if (e == "end") {
                // Letting go of the recording is what ends the stream. The pointer is null
                // afterwards, so "end" has to be the last event of a case.
                rec.reset();
            } else if (e.starts_with("a:")) {
                std::string bytes(std::stoul(e.substr(2)), next++);
                rec->audio(bytes);
            } else {
                rec->title(e.substr(2));
            }
        }
        EXPECT_EQ(describe(f.list("stream-1")), c.tracks) << c.name;
    }
}

TEST(CaptureStore, TrackBytesAndDownloads) {
    Fixture f;
    auto rec = f.store.record("s", kRaw);
    rec->audio("joined");
    rec->title("A");
    rec->audio("-late");
    rec->title("B");
    rec->audio("whole ");
    rec->audio("song");
    rec->title("C");
    rec->audio("run");
    // Audio from before the first title is joined to the audio after it, so track 1 starts with
    // "joined".
    EXPECT_EQ(f.bytes("s", 1), "joined-late");
    EXPECT_EQ(f.bytes("s", 2), "whole song");
    TrackDownload d;
    // find() tells a track that exists but is still being written from a number or a stream it
    // does not know.
    EXPECT_EQ(f.store.find("s", 3, d), Lookup::running);
    EXPECT_EQ(f.store.find("s", 4, d), Lookup::unknown);
    EXPECT_EQ(f.store.find("other", 1, d), Lookup::unknown);
    ASSERT_EQ(f.store.find("s", 2, d), Lookup::found);
    EXPECT_EQ(d.mediaType, kRaw);
    EXPECT_EQ(d.track.title, "B");
    EXPECT_EQ(d.track.bytes, 10u);
    // A download in progress keeps its file even when the track goes.
    rec.reset();
    f.store.drain();
    // Eleven minutes is past the ten for which an ended stream is kept, so the sweep drops the
    // stream while d still holds track 2.
    f.clock.advance(11min);
    f.store.sweep();
    EXPECT_FALSE(f.store.list("s").has_value());
    EXPECT_EQ(readFile(d.path()), "whole song");
    auto path = d.path();
    // Assigning an empty download gives up the last hold on the file, and only then does it leave
    // the disk.
    d = {};
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(CaptureStore, FramedStreamsAreCutOnFrames) {
    Fixture f;
    auto rec = f.store.record("mp3", "audio/mpeg");
    std::string frames = repeat(mp3Frame() + mp3Frame(true), 5);
    // The stream is joined in the middle of a frame: the first bytes are the tail of one, from its
    // byte 200 on. Track 1 must come out as exactly the ten whole frames, without that tail.
    rec->audio(mp3Frame().substr(200) + frames.substr(0, 1000));
    rec->title("A");
    rec->audio(frames.substr(1000));
    rec->title("B");
    // Here the new track starts with a partial frame, which is left out as well: of this audio
    // only the four whole frames reach track 2.
    std::string second = mp3Frame().substr(123) + repeat(mp3Frame(), 4);
    rec->audio(second);
    rec->title("C");
    // Comparing inside EXPECT_TRUE keeps the binary audio out of the failure message.
    EXPECT_TRUE(f.bytes("mp3", 1) == frames);
    EXPECT_TRUE(f.bytes("mp3", 2) == repeat(mp3Frame(), 4));
    auto tracks = f.list("mp3");
    ASSERT_EQ(tracks.size(), 3u);
    // The length comes from the frames and not from the clock, which does not move here: 10 frames
    // of 1152 samples at 44100 Hz are about 0.261 s.
    EXPECT_NEAR(tracks[0].seconds, 10 * 1152 / 44100.0, 1e-6);
    EXPECT_NEAR(tracks[1].seconds, 4 * 1152 / 44100.0, 1e-6);
    EXPECT_EQ(tracks[1].bytes, 4 * 417u);
}

TEST(CaptureStore, KeepsTheRunningTrackAndTheLastFive) {
    Fixture f;
    auto rec = f.store.record("s", kRaw);
    // Title "T" + i belongs to track i + 1, since numbers start at 1. Nine tracks are made; the
    // running one, number 9, and the five before it stay, so the first one left is number 4 with
    // title T3 and the bytes '3'.
    for (int i = 0; i < 9; ++i) {
        rec->title("T" + std::to_string(i));
        rec->audio(std::string(10, char('0' + i)));
    }
    auto tracks = f.list("s");
    ASSERT_EQ(tracks.size(), 6u);
    EXPECT_EQ(tracks.front().number, 4);
    EXPECT_EQ(tracks.front().title, "T3");
    EXPECT_TRUE(tracks.back().running);
    EXPECT_EQ(f.files(), 6u);
    EXPECT_EQ(f.bytes("s", 4), std::string(10, '3'));
}

TEST(CaptureStore, TotalCapDropsTheOldestFirst) {
    Limits limits;
    limits.totalBytes = 1000;
    Fixture f(limits);
    auto a = f.store.record("a", kRaw);
    auto b = f.store.record("b", kRaw);
    a->title("A1");
    a->audio(std::string(300, 'a'));  // a's joined track, oldest
    b->title("B1");
    b->audio(std::string(300, 'b'));
    a->title("A2");
    a->audio(std::string(300, 'c'));
    // The store now holds 900 of its 1000 bytes, and all of it is written before the next audio
    // goes over the cap.
    f.store.drain();
    b->audio(std::string(300, 'd'));  // 1200: a's first track goes
    EXPECT_EQ(describe(f.list("a")), "2:A2 running 300;");
    EXPECT_EQ(describe(f.list("b")), "1:B1 late running 600;");
    // The oldest now is b's running track: it goes, and b skips audio until
    // its next title.
    a->audio(std::string(200, 'e'));
    // The 200 bytes before this raised the total from 900 to 1100, which costs b its 600. Track A2
    // then grows to 300 + 200 + 300 = 800, and with B2's 100 the total is 900, so nothing more has
    // to go. B2 is number 2: the number of a dropped track is not used again.
    a->audio(std::string(300, 'f'));
    b->audio(std::string(100, 'g'));
    b->title("B2");
    b->audio(std::string(100, 'h'));
    EXPECT_EQ(describe(f.list("a")), "2:A2 running 800;");
    EXPECT_EQ(describe(f.list("b")), "2:B2 running 100;");
    EXPECT_EQ(f.files(), 2u);
}

TEST(CaptureStore, ThirtyMinuteTracksAreNotKept) {
    Fixture f;
    // 72 ms frames: 25,000 of them are exactly 30 minutes.
    auto rec = f.store.record("talk", "audio/mpeg");
    auto feed = [&](int frames) {
        for (; frames > 0; frames -= 1000) {
            // Each frame is 72 bytes, so a full batch is 72,000 bytes. The drain after it empties
            // the queue before the next batch.
            rec->audio(repeat(slowMp3Frame(), std::min(frames, 1000)));
            f.store.drain();  // within the queue's bound
        }
    };
    rec->title("News");
    rec->title("Talk");
    feed(25000);
    rec->title("Under");
    // One frame more than the track before, so 72 ms over the limit: track 3 is dropped, while the
    // 25,000 frames of track 2 are kept at 25,000 * 72 = 1,800,000 bytes. Track 1 got no audio and
    // is not listed either.
    feed(25001);
    rec->title("Over");
    feed(10);
    auto tracks = f.list("talk");
    EXPECT_EQ(describe(tracks), "2:Talk 1800000;4:Over running 720;");
    ASSERT_FALSE(tracks.empty());
    EXPECT_NEAR(tracks[0].seconds, 1800.0, 1e-6);

    // Without frames the clock measures it.
    Fixture g;
    auto raw = g.store.record("raw", kRaw);
    raw->title("A");
    raw->title("B");
    raw->audio("x");
    // The drain comes before the clock moves, so the writer has dealt with "x" at the old time.
    // Without it both pieces could be seen at the same moment and the track would seem to last no
    // time.
    g.store.drain();
    g.clock.advance(29min);
    raw->audio("y");
    raw->title("C");
    raw->audio("x");
    g.store.drain();
    g.clock.advance(30min + 1s);
    raw->audio("y");
    raw->title("D");
    EXPECT_EQ(describe(g.list("raw")), "2:B 2;4:D running 0;");
}

TEST(CaptureStore, AFullQueueStopsThatStreamOnly) {
    Limits limits;
    limits.queueBytes = 1000;
    Fixture f(limits);
    auto slow = f.store.record("slow", kRaw);
    auto fine = f.store.record("fine", kRaw);
    slow->title("A");
    // 900 bytes fit into the bound of 1000 however slow the writer is. The 1001 below cannot fit
    // even into an empty queue, so the result does not depend on the writer's speed.
    slow->audio(std::string(900, 's'));
    slow->title("B");
    slow->audio(std::string(1001, 's'));  // more than the queue holds
    slow->title("C");
    slow->audio(std::string(10, 's'));
    fine->title("A");
    fine->audio(std::string(10, 'f'));
    fine->title("B");
    EXPECT_EQ(describe(f.list("fine")), "1:A late 10;2:B running 0;");
    // What the queue had taken before is written; the running track goes
    // and nothing follows.
    EXPECT_EQ(describe(f.list("slow")), "1:A late 900;");
    // One file is slow's finished track and two are fine's, whose running track has a file
    // although it holds no audio yet.
    EXPECT_EQ(f.files(), 3u);
}

TEST(CaptureStore, AllQueuesTogetherAreBoundedToo) {
    Limits limits;
    limits.queueBytes = 1000;
    limits.queueTotalBytes = 500;
    Fixture f(limits);
    auto a = f.store.record("a", kRaw);
    auto b = f.store.record("b", kRaw);
    a->title("A");
    // The stream stops while its first track is still running, so nothing finished is left. The
    // list is empty but present: the stream itself is still known.
    a->audio(std::string(800, 'a'));  // within a's own bound, not within all
    b->title("B");
    b->audio(std::string(100, 'b'));
    b->title("B2");
    EXPECT_EQ(describe(f.list("a")), "");
    EXPECT_EQ(describe(f.list("b")), "1:B late 100;2:B2 running 0;");
}

TEST(CaptureStore, StreamsGoTenMinutesAfterTheyEnd) {
    Fixture f;
    auto rec = f.store.record("s", kRaw);
    rec->title("A");
    rec->audio("a");
    rec->title("B");
    rec->audio("b");
    rec->title("C");
    f.store.drain();
    rec.reset();
    EXPECT_EQ(describe(f.list("s")), "1:A late 1;2:B 1;");
    EXPECT_EQ(f.files(), 2u);
    // Exactly ten minutes still counts as kept; the further second below is what ends it.
    f.clock.advance(10min);
    f.store.sweep();
    EXPECT_TRUE(f.store.list("s").has_value());
    f.clock.advance(1s);
    // Gone for the routes at once, from the disk at the next sweep.
    EXPECT_FALSE(f.store.list("s").has_value());
    f.store.sweep();
    EXPECT_EQ(f.files(), 0u);
    // The id can start a new stream now.
    EXPECT_TRUE(f.store.record("s", kRaw));
}

// An id may have 1 to 80 characters. It is refused while a recording under it is running and is
// free again once that recording has ended.
TEST(CaptureStore, RecordRefusals) {
    Fixture f;
    EXPECT_FALSE(f.store.record("", kRaw));
    EXPECT_FALSE(f.store.record("has_underscore", kRaw));
    EXPECT_FALSE(f.store.record(std::string(81, 'a'), kRaw));
    auto rec = f.store.record(std::string(80, 'a'), kRaw);
    EXPECT_TRUE(rec);
    EXPECT_FALSE(f.store.record(std::string(80, 'a'), kRaw));  // still running
    rec.reset();
    f.store.drain();
    EXPECT_TRUE(f.store.record(std::string(80, 'a'), kRaw));  // ended: a new stream
}

TEST(CaptureStore, FolderIsClearedAtStartAndAtClose) {
    TempDir dir;
    auto folder = dir.path() / "capture";
    writeFile(folder / "7.track", "left over");
    writeFile(folder / "sub" / "x", "left over");
    writeFile(dir.path() / "state.json", "{}");
    {
        // The store is built here without the fixture, because the left-over files must be in the
        // folder before it starts. Only the capture folder is emptied; state.json beside it stays.
        Store store(folder);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "state.json"));
        auto rec = store.record("s", kRaw);
        rec->title("A");
        rec->audio("a");
        rec->title("B");
        store.drain();
        EXPECT_FALSE(std::filesystem::is_empty(folder));
        store.close();
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        // After close() new recordings are refused and the streams known before are gone, though
        // rec is still held.
        EXPECT_FALSE(store.record("t", kRaw));
        EXPECT_FALSE(store.list("s").has_value());
        rec->audio("after the end");  // harmless
    }
}

TEST(CaptureStore, AFolderThatTakesNoFilesCapturesNothing) {
    TempDir dir;
    writeFile(dir.path() / "file", "not a folder");
    // The parent of this path is a regular file, so the folder cannot be created. Recording is
    // still accepted and the stream is known; only its list of tracks stays empty.
    Store store(dir.path() / "file" / "capture");
    auto rec = store.record("s", kRaw);
    ASSERT_TRUE(rec);
    rec->title("A");
    rec->audio("a");
    rec->title("B");
    rec->audio("b");
    store.drain();
    auto tracks = store.list("s");
    ASSERT_TRUE(tracks.has_value());
    EXPECT_TRUE(tracks->empty());
}

}  // namespace
}  // namespace tw::test
