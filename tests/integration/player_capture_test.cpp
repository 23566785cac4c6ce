// Saved songs through the real server: a fake ICY station with real audio,
// /stream relaying it, and /tracks and /track answering from the capture.
#include <boost/json.hpp>
#include <future>
#include <map>
#include <regex>
#include <thread>

#include "player_capture_fixture.hpp"
#include "player_capture_station.hpp"
#include "support/eventually.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kTitles = {"Joined Song", "Björk – Jóga",
                                          "AC/DC: Who\\Made*Who? \"Live\" <1986> |", "Now"};
const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Any status but 200 counts as no songs, so a polling caller can ask before the stream is known
// and simply try again. A 200 whose body is not the expected JSON throws instead.
boost::json::array tracksOf(const HttpResponse& r) {
    if (r.status != 200) return {};
    return boost::json::parse(r.body).as_object().at("tracks").as_array();
}

using tw::test::eventually;

// The station's audio from the first frame at or after from, up to to.
std::string expectedTrack(const StationAudio& a, std::size_t from, std::size_t to,
                          std::size_t* frames = nullptr) {
    // Starting at to makes a range in which no frame starts come back as an empty string, since
    // substr then takes zero bytes.
    std::size_t first = to, count = 0;
    for (std::size_t f : a.frames) {
        // The range is half open: a frame starting exactly at to belongs to the next song, while
        // one that starts before to and runs past it is counted here and cut at to. With frames at
        // 0, 417, 835 and 1253, from 400 and to 1000, the result is the 583 bytes from 417 on and
        // the count is 2.
        if (f >= from && f < to) {
            first = std::min(first, f);
            ++count;
        }
    }
    if (frames) *frames = count;
    return a.bytes.substr(first, to - first);
}

// The message is passed without the newline that ends the body.
void expectPlain(const HttpResponse& r, int status, const std::string& message) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(r.body, message + "\n");
}

TEST(CaptureRoutes, ThreeTitleChangesGiveTwoSongsAndOneJoinedLate) {
    struct Case {
        std::string codec;
        std::size_t metaint;
        std::string extension;
    };
    // Titles change only at a metadata block. With 16000 the changes fall exactly on 64,000,
    // 128,000 and 192,000 bytes; with 8192 they come at the next block, at 65,536, 131,072 and
    // 196,608.
    const Case cases[] = {{"mp3", 8192, ".mp3"}, {"mp3", 16000, ".mp3"}, {"aac", 8192, ".aac"}};
    TempDir work;
    std::map<std::string, StationAudio> encoded;  // the two mp3 cases share one encoding
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec + " every " + std::to_string(c.metaint));
        StationAudio& audio = encoded[c.codec];
        if (audio.bytes.empty()) audio = encodeAudio(work.path(), c.codec, 20);
        ASSERT_FALSE(audio.bytes.empty()) << "ffmpeg and ffprobe must be installed";
        // Holding the connection open keeps the fourth song running, which the running flag and
        // the 409 below depend on.
        IcyStation station(icyPlan(audio.bytes, c.metaint, kTitles), audio.contentType, c.metaint,
                           true);
        const IcyPlan& plan = station.plan();
        ASSERT_EQ(plan.changes.size(), 3u);

        CapturePlayer player;
        // The call returns only when the station closes the connection, so it needs a thread of
        // its own. The future is declared after station and player because its destructor waits
        // for the call, which uses both.
        auto listening =
            std::async(std::launch::async, [&] { return player.stream(station.url(), kId); });

        // While the station holds the last song open.
        boost::json::array tracks;
        // The fourth entry means the three songs before it are closed, and its byte count shows
        // that audio after the last change has arrived. The list is kept in tracks for the checks
        // below.
        ASSERT_TRUE(eventually([&] {
            tracks = tracksOf(player.call("tracks?id=" + kId));
            return tracks.size() == 4 && tracks[3].at("bytes").as_int64() > 0;
        })) << player.call("tracks?id=" + kId).body;
        auto list = player.call("tracks?id=" + kId);
        EXPECT_EQ(list.header("Content-Type"), "application/json");
        EXPECT_EQ(list.header("Cache-Control"), "no-store");
        EXPECT_EQ(list.header("X-Content-Type-Options"), "nosniff");
        const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& t = tracks[i].as_object();
            EXPECT_EQ(t.at("track").as_int64(), std::int64_t(i + 1));
            EXPECT_EQ(t.at("title").as_string(), kTitles[i]);
            EXPECT_TRUE(std::regex_match(std::string(t.at("start").as_string()), iso));
            // The first song was already playing, so it is late and not complete; the second and
            // third have both ends; the fourth has no end yet and is only running.
            EXPECT_EQ(t.at("joinedLate").as_bool(), i == 0);
            EXPECT_EQ(t.at("complete").as_bool(), i == 1 || i == 2);
            EXPECT_EQ(t.at("running").as_bool(), i == 3);
        }
        expectPlain(player.call("track?id=" + kId + "&track=4"), 409, "Song still playing");

        // The joined song from its first whole frame up to the first change.
        auto joined = player.call("track?id=" + kId + "&track=1");
        EXPECT_EQ(joined.status, 200);
        // The bodies are compared inside EXPECT_TRUE so that a failure does not print tens of
        // kilobytes of audio.
        EXPECT_TRUE(joined.body == expectedTrack(audio, 0, plan.changes[0]));

        const std::string ext = c.extension;
        const std::string dispositions[] = {
            "attachment; filename=\"Bj_rk _ J_ga" + ext +
                "\"; filename*=UTF-8''Bj%C3%B6rk%20%E2%80%93%20J%C3%B3ga" + ext,
            "attachment; filename=\"AC_DC_ Who_Made_Who_ _Live_ _1986_ _" + ext +
                "\"; filename*=UTF-8''AC_DC_%20Who_Made_Who_%20_Live_%20_1986_%20_" + ext,
        };
        // Here i is the index in kTitles and tracks; the route counts from 1, so i = 1 asks for
        // track 2, which lies between changes[0] and changes[1].
        for (std::size_t i = 1; i <= 2; ++i) {
            std::size_t frames = 0;
            std::string want = expectedTrack(audio, plan.changes[i - 1], plan.changes[i], &frames);
            auto r = player.call("track?id=" + kId + "&track=" + std::to_string(i + 1));
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.header("Content-Type"), audio.contentType);
            EXPECT_EQ(r.header("Content-Length"), std::to_string(want.size()));
            EXPECT_EQ(r.header("Cache-Control"), "no-store");
            EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
            EXPECT_EQ(r.header("Content-Disposition"), dispositions[i - 1]);
            EXPECT_EQ(r.body.size(), want.size());
            EXPECT_TRUE(r.body == want);
            // Four seconds are 64,000 bytes, less the part of a frame skipped at the start. The
            // bound keeps two empty bodies from passing as equal.
            EXPECT_GT(want.size(), 60000u);

            auto file = work.path() / ("saved" + std::to_string(i) + c.extension);
            writeFile(file, r.body);
            // An mp3 frame lasts about 26 ms, so 65,536 bytes hold about 157 frames or 4.1 s. The
            // last one may be cut by the title change, hence the tolerance of one frame in both
            // checks.
            double expected = double(frames) * audio.frameSeconds;
            EXPECT_NEAR(probeSeconds(file), expected, audio.frameSeconds + 1e-6) << frames;
            EXPECT_NEAR(tracks[i].at("seconds").to_number<double>(), expected,
                        audio.frameSeconds + 1e-3);
        }

        // The end of the stream cuts the running song off; the browser got
        // every audio byte and nothing else.
        station.release();
        auto heard = listening.get();
        EXPECT_EQ(heard.status, 200);
        EXPECT_EQ(heard.body.size(), plan.audio.size());
        EXPECT_TRUE(heard.body == plan.audio);
        // The list shrinks from four songs to three. It is polled because the end of the stream is
        // handled by the store's writer, apart from the response.
        ASSERT_TRUE(
            eventually([&] { return tracksOf(player.call("tracks?id=" + kId)).size() == 3; }));
        // The same request was answered 409 while the song was running.
        expectPlain(player.call("track?id=" + kId + "&track=4"), 404, "Unknown song");
    }
}

TEST(CaptureRoutes, UnknownStreamsAndTracks) {
    CapturePlayer player;
    // The folder is made owner-only.
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(player.folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    expectPlain(player.call("tracks?id=" + kId), 404, "Unknown stream");
    expectPlain(player.call("tracks"), 404, "Unknown stream");
    // A missing, non-numeric or negative track number gets the same answer as an unknown one. The
    // bare "track" is wrapped in std::string because all elements of the braced list must have one
    // type.
    for (std::string q : {"track?id=" + kId + "&track=1", std::string("track"),
                          "track?id=" + kId + "&track=x", "track?id=" + kId + "&track=-1"})
        expectPlain(player.call(q), 404, "Unknown song");
}

TEST(CaptureRoutes, OnlyIcyStreamsThePageWantsCapturedAreKept) {
    TempDir work;
    // At 16,000 bytes a second, 12 s just reach the third title change at 192,000 bytes. That
    // closes three songs, and the fourth is cut off by the end of the stream.
    StationAudio audio = encodeAudio(work.path(), "mp3", 12);
    ASSERT_FALSE(audio.bytes.empty()) << "ffmpeg and ffprobe must be installed";
    CapturePlayer player;
    {
        // The page turned capture off for this stream.
        IcyStation station(icyPlan(audio.bytes, 16000, kTitles), "audio/mpeg", 16000, false);
        auto heard = player.stream(station.url(), kId, "&capture=0");
        EXPECT_TRUE(heard.body == station.plan().audio);
        // That nothing appears cannot be polled for, so the writer first finishes whatever it was
        // given; otherwise the checks could pass merely by being early.
        player.store().drain();
        EXPECT_EQ(player.call("tracks?id=" + kId).status, 404);
        EXPECT_TRUE(std::filesystem::is_empty(player.folder()));
    }
    {
        // No icy-metaint: relayed as it is, nothing captured.
        LoopbackServer plain([&](Conn& c) {
            c.readHeader();
            // Without a Content-Length the close of the connection marks the end of the audio.
            c.write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + audio.bytes);
        });
        auto heard = player.stream(plain.base(), kId);
        EXPECT_TRUE(heard.body == audio.bytes);
        player.store().drain();
        EXPECT_EQ(player.call("tracks?id=" + kId).status, 404);
    }
    {
        // Any other value of the flag leaves capture on.
        IcyStation station(icyPlan(audio.bytes, 16000, kTitles), "audio/mpeg", 16000, false);
        // The id is the one used above, so the three songs also show that the uncaptured streams
        // left nothing behind under it.
        auto heard = player.stream(station.url(), kId, "&capture=1");
        EXPECT_TRUE(heard.body == station.plan().audio);
        ASSERT_TRUE(
            eventually([&] { return tracksOf(player.call("tracks?id=" + kId)).size() == 3; }));
    }
}

TEST(CaptureRoutes, EndedStreamsGoAfterTenMinutes) {
    // Atomic because the store's writer reads the clock on its own thread while the test moves it.
    // It is declared before player, so it outlives the store that calls the lambda.
    std::atomic<std::int64_t> offset{0};
    player::capture::Clocks clocks;
    clocks.steady = [&] {
        return std::chrono::steady_clock::now() + std::chrono::seconds(offset.load());
    };
    TempDir work;
    StationAudio audio = encodeAudio(work.path(), "mp3", 12);
    ASSERT_FALSE(audio.bytes.empty()) << "ffmpeg and ffprobe must be installed";
    CapturePlayer player({}, clocks);
    IcyStation station(icyPlan(audio.bytes, 16000, kTitles), "audio/mpeg", 16000, false);
    // The stream's end is handed to the writer before its response ends; once
    // the writer has handled it the end time is stamped, before the clock moves.
    (void)player.stream(station.url(), kId);
    player.store().drain();
    ASSERT_EQ(tracksOf(player.call("tracks?id=" + kId)).size(), 3u);
    // At nine minutes the song is still served. This download does not restart the ten minutes: at
    // 10:05, only 65 s later, both routes have forgotten the stream.
    offset = 9 * 60;
    EXPECT_EQ(player.call("track?id=" + kId + "&track=2").status, 200);
    offset = 10 * 60 + 5;
    expectPlain(player.call("tracks?id=" + kId), 404, "Unknown stream");
    expectPlain(player.call("track?id=" + kId + "&track=2"), 404, "Unknown song");
    // The writer sweeps by itself every second.
    EXPECT_TRUE(eventually([&] { return std::filesystem::is_empty(player.folder()); }));
}

}  // namespace
}  // namespace tw::test
