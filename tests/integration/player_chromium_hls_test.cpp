// An HLS station played in Chromium by hls.js through /hls: a master
// playlist behind a redirect, a media playlist and MP3 segments made with
// sox and lame at test time, every address rewritten to come back through
// the relay.
#include <atomic>
#include <thread>

#include "platform/process.hpp"
#include "player_media_harness.hpp"
#include "support/child_process.hpp"
#include "support/headless_chromium.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;

// Each segment is a 2 s stereo tone with its own pitch, 300 Hz for the first and 500 Hz for the
// fifth. A missing tool or a failed run gives an empty vector, which the caller catches by its
// size.
std::vector<std::string> makeSegments(const std::filesystem::path& dir, int count) {
    auto sox = platform::findOnPath("sox"), lame = platform::findOnPath("lame");
    if (!sox || !lame) return {};
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        auto wav = dir / ("s" + std::to_string(i) + ".wav");
        auto mp3 = dir / ("s" + std::to_string(i) + ".mp3");
        auto made =
            platform::runAndWait(*sox, {"-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(),
                                        "synth", "2", "sine", std::to_string(300 + 50 * i)});
        if (!made || made->exitCode != 0) return {};
        made = platform::runAndWait(*lame, {"--quiet", "-b", "128", wav.string(), mp3.string()});
        if (!made || made->exitCode != 0) return {};
        out.push_back(readFile(mp3));
    }
    return out;
}

// The page tells the test what the audio element does through requests to report. The station's
// address is encoded because it is a whole URL inside a query, and only errors that hls.js calls
// fatal are reported, since it recovers from the others itself.
const char* kPage = R"(<!doctype html>
<meta charset="utf-8">
<audio id="player"></audio>
<script src="hls.min.js"></script>
<script>
const station = new URLSearchParams(location.search).get('station');
const audio = document.getElementById('player');
const report = (what) => fetch('report?' + new URLSearchParams(what)).catch(() => {});
audio.addEventListener('playing', () => report({event: 'playing'}));
audio.addEventListener('timeupdate', () => report({event: 'time', t: audio.currentTime.toFixed(2)}));
if (!Hls.isSupported()) report({event: 'error', code: 'no MSE'});
const hls = new Hls();
hls.on(Hls.Events.ERROR, (e, d) => { if (d.fatal) report({event: 'error', code: d.details}); });
hls.loadSource('hls?url=' + encodeURIComponent(station));
hls.attachMedia(audio);
hls.on(Hls.Events.MANIFEST_PARSED, () => audio.play().catch((e) => report({event: 'error', code: String(e)})));
</script>
)";

TEST(MediaChromium, HlsStationPlaysThroughTheRelay) {
    if (!platform::findOnPath("chromium")) GTEST_SKIP() << "chromium is not installed";
    std::filesystem::path hlsJs =
        std::filesystem::path(TW_SOURCE_DIR) / "node_modules" / "hls.js" / "dist" / "hls.min.js";
    if (!std::filesystem::exists(hlsJs)) GTEST_SKIP() << "hls.js is not installed";
    TempDir work;
    auto segments = makeSegments(work.path(), 5);
    ASSERT_EQ(segments.size(), 5u) << "sox and lame must be installed to make the test audio";

    // The segment addresses are relative, indented and end in CRLF, unlike the header lines, so
    // the rewriting has to cope with all three. From /live/audio/index.m3u8, ../seg/0.mp3 leads to
    // /live/seg/0.mp3. The end tag makes this a finite list of 10 s.
    std::string media =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n"
        "#EXT-X-MEDIA-SEQUENCE:0\n";
    for (int i = 0; i < 5; ++i)
        media += "#EXTINF:2.0,\r\n  ../seg/" + std::to_string(i) + ".mp3\r\n";
    media += "#EXT-X-ENDLIST\n";
    std::atomic<int> segmentRequests{0};
    LoopbackServer station([&](Conn& c) {
        // One connection may carry several requests, so every answer states its Content-Length; an
        // empty header means the client is done.
        for (;;) {
            std::string req = c.readHeader();
            if (req.empty()) return;
            std::string target = requestTarget(req);
            std::string answer;
            // The redirect changes the base for relative addresses. The master's audio/index.m3u8
            // has to resolve against /live/master.m3u8; against /start it would become
            // /audio/index.m3u8, which gets a 404.
            if (target == "/start") {
                answer =
                    "HTTP/1.1 302 Found\r\nLocation: /live/master.m3u8\r\nContent-Length: "
                    "0\r\n\r\n";
            } else if (target == "/live/master.m3u8") {
                std::string body =
                    "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.34\"\naudio/"
                    "index.m3u8\n";
                answer =
                    "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
                    "Content-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
            } else if (target == "/live/audio/index.m3u8") {
                // Sent as text/plain, so the content type does not reveal that this is a playlist
                // whose addresses need rewriting.
                answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                         std::to_string(media.size()) + "\r\n\r\n" + media;
            } else if (target.rfind("/live/seg/", 0) == 0) {
                ++segmentRequests;
                // The prefix /live/seg/ is 10 characters long and atoi stops at the dot, so
                // /live/seg/3.mp3 gives 3. The clamp keeps any other number within the five
                // segments.
                int i = std::atoi(target.c_str() + 10);
                const std::string& body = segments.at(std::size_t(std::clamp(i, 0, 4)));
                answer = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body;
            } else {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            }
            if (!c.write(answer)) return;
        }
    });

    // Guards errors, which the server's handler writes while the test waits, and makes the read
    // and write of furthest below one step.
    std::mutex mu;
    std::atomic<bool> playing{false};
    std::atomic<double> furthest{0};
    std::string errors;
    auto report = [&](http::ResponseWriter& w, http::Request& r) {
        std::string event = r.query("event");
        std::lock_guard l(mu);
        if (event == "playing") playing = true;
        // Keeping the maximum means that reports arriving out of order cannot move the position
        // back.
        if (event == "time") furthest = std::max(furthest.load(), std::atof(r.query("t").c_str()));
        // An error does not fail the test by itself; the codes are collected for the message shown
        // if playback falls short.
        if (event == "error") errors += r.query("code") + " ";
        w.writeHeader(204);
    };
    auto page = [](http::ResponseWriter& w, http::Request&) {
        w.header().set("Content-Type", "text/html; charset=utf-8");
        (void)w.write(kPage);
    };
    MediaRoutes routes({}, {{"/report", report}, {"/page", page}});
    // The page loads the script by a relative address, so the copy must be in place before the
    // browser starts.
    std::filesystem::copy_file(hlsJs, routes.world.exe.path() / "hls.min.js");

    auto browser =
        startHeadlessChromium("http://127.0.0.1:" + std::to_string(routes.port()) +
                                  "/page?station=" + queryEscape(station.base() + "/start"),
                              work.path());
    ASSERT_TRUE(browser);

    bool done = eventually(
        [&] {
            std::lock_guard l(mu);
            // Two segments last 4 s, so passing 4.5 s means the third has been fetched and is
            // playing, which matches the three requests expected at the end.
            return playing && furthest.load() > 4.5;
        },
        60s);
    // The page may still be reporting while errors is read. Declared last, the lock is released
    // before the browser and the routes are destroyed, so a waiting report handler can finish.
    std::lock_guard l(mu);
    EXPECT_TRUE(done) << "playing=" << playing << " time=" << furthest
                      << " segments=" << segmentRequests << " errors=" << errors;
    EXPECT_GE(segmentRequests.load(), 3);
}

}  // namespace
}  // namespace tw::test
