// A real station stream played in Chromium through /stream: real MP3 audio
// (made with sox and lame at test time) served Icecast-style with
// icy-metaint and changing titles, an audio element that must keep playing,
// and the titles showing up on /metadata.
#include <atomic>
#include <set>
#include <thread>

#include "platform/process.hpp"
#include "player_media_harness.hpp"
#include "support/child_process.hpp"
#include "support/headless_chromium.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;

// Returns an empty string when a tool is missing or exits with an error, which the test turns into
// a failure. Thirty seconds of a 440 Hz tone at 128 kbit/s come to 16,000 bytes a second, the rate
// behind the pacing figures in the test.
std::string makeMp3(const std::filesystem::path& dir) {
    auto wav = dir / "tone.wav", mp3 = dir / "tone.mp3";
    auto sox = platform::findOnPath("sox"), lame = platform::findOnPath("lame");
    if (!sox || !lame) return {};
    auto made = platform::runAndWait(*sox, {"-n", "-r", "44100", "-c", "2", "-b", "16",
                                            wav.string(), "synth", "30", "sine", "440"});
    if (!made || made->exitCode != 0) return {};
    made = platform::runAndWait(*lame, {"--quiet", "-b", "128", wav.string(), mp3.string()});
    if (!made || made->exitCode != 0) return {};
    return readFile(mp3);
}

// The page makes one random id and sends it to both stream and metadata, which ties the titles it
// polls to its own playback. All its addresses are relative, so it must be served from the same
// server as those routes. Empty titles are not reported, and a failed report is dropped without
// stopping the page.
const char* kPage = R"(<!doctype html>
<meta charset="utf-8">
<audio id="player"></audio>
<script>
const id = crypto.randomUUID();
const station = new URLSearchParams(location.search).get('station');
const audio = document.getElementById('player');
const report = (what) => fetch('report?' + new URLSearchParams(what)).catch(() => {});
audio.addEventListener('playing', () => report({event: 'playing', id}));
audio.addEventListener('error', () => report({event: 'error', code: audio.error && audio.error.code}));
audio.addEventListener('timeupdate', () => report({event: 'time', t: audio.currentTime.toFixed(2)}));
setInterval(async () => {
  const r = await fetch('metadata?id=' + encodeURIComponent(id));
  const m = await r.json();
  if (m.title) report({event: 'title', title: m.title});
}, 300);
audio.src = 'stream?url=' + encodeURIComponent(station) + '&id=' + encodeURIComponent(id);
audio.play().catch((e) => report({event: 'error', code: String(e)}));
</script>
)";

TEST(MediaChromium, StationPlaysWithTitlesOnMetadata) {
    if (!platform::findOnPath("chromium")) GTEST_SKIP() << "chromium is not installed";
    TempDir work;
    std::string mp3 = makeMp3(work.path());
    ASSERT_FALSE(mp3.empty()) << "sox and lame must be installed to make the test audio";

    // Icecast-style: 8192 audio bytes between blocks, a new title every 8
    // blocks (about 4 s of audio), sent at four times real time.
    const std::size_t metaint = 8192;
    LoopbackServer station([&](Conn& c) {
        std::string req = c.readHeader();
        // A request that does not ask for titles gets no audio, so playback also proves that the
        // relay asked for them.
        if (headerValue(req, "Icy-MetaData") != "1") return;
        if (!c.write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Test FM\r\n"
                     "icy-metaint: 8192\r\n\r\n"))
            return;
        std::size_t pos = 0;
        for (int block = 0;; ++block) {
            std::string run;
            while (run.size() < metaint) {  // the file loops
                // Takes what is left of the block or of the file, whichever is less. Because pos
                // wraps to 0 at the end of the file, n is at least 1 and the loop ends; this needs
                // a non-empty mp3, asserted above.
                std::size_t n = std::min(metaint - run.size(), mp3.size() - pos);
                run.append(mp3, pos, n);
                pos = (pos + n) % mp3.size();
            }
            std::string meta;
            if (block % 8 == 0) {
                meta = "StreamTitle='Test Song " + std::to_string(block / 8 + 1) +
                       " & <Friends>';StreamUrl='';";
                // The length byte counts units of 16, so the text is padded with zeros. The first
                // title's 51 bytes become (51 + 15) / 16 * 16 = 64, sent with length byte 4.
                meta.resize((meta.size() + 15) / 16 * 16, '\0');
            }
            // Blocks without a title still carry a length byte, 0. A failed write is the only way
            // out of this endless loop.
            if (!c.write(run + char(meta.size() / 16) + meta)) return;
            std::this_thread::sleep_for(128ms);
        }
    });

    std::mutex mu;
    std::set<std::string> titles;
    std::atomic<bool> playing{false};
    std::atomic<double> furthest{0};
    std::string errors;
    auto report = [&](http::ResponseWriter& w, http::Request& r) {
        std::string event = r.query("event");
        // The lock guards titles and errors, and makes the read, compare and store on furthest one
        // step.
        std::lock_guard l(mu);
        if (event == "playing") playing = true;
        if (event == "time") furthest = std::max(furthest.load(), std::atof(r.query("t").c_str()));
        if (event == "title") titles.insert(r.query("title"));
        if (event == "error") errors += r.query("code") + " ";
        w.writeHeader(204);
    };
    auto page = [](http::ResponseWriter& w, http::Request&) {
        w.header().set("Content-Type", "text/html; charset=utf-8");
        (void)w.write(kPage);
    };
    MediaRoutes routes({}, {{"/report", report}, {"/page", page}});

    auto browser =
        startHeadlessChromium("http://127.0.0.1:" + std::to_string(routes.port()) +
                                  "/page?station=" + queryEscape(station.base() + "/live"),
                              work.path());
    ASSERT_TRUE(browser);

    bool done = eventually(
        [&] {
            std::lock_guard l(mu);
            // Titles change after 65,536 bytes, about 4.1 s of audio, so more than 5 s of playback
            // reaches into the second one.
            return playing && furthest.load() > 5.0 && titles.size() >= 2;
        },
        60s);
    std::lock_guard l(mu);
    EXPECT_TRUE(done) << "playing=" << playing << " time=" << furthest
                      << " titles=" << titles.size() << " errors=" << errors;
    EXPECT_TRUE(errors.empty()) << errors;
    // Either title will do: a new one is sent about every second, so a page that starts polling
    // late can miss the first.
    EXPECT_TRUE(titles.count("Test Song 1 & <Friends>") || titles.count("Test Song 2 & <Friends>"));
    for (const auto& t : titles) EXPECT_EQ(t.rfind("Test Song ", 0), 0u) << t;
}

}  // namespace
}  // namespace tw::test
