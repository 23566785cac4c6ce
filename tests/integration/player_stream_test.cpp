/*
 * Drives the /stream, /metadata and /hls routes over loopback sockets and compares what a browser
 * would get with what a fake station sent. A station's handler answers with a canned header and
 * body, the route relays the audio, and titles cut out of the stream land in routes.store, which
 * the tests read directly or through /metadata. The handler shares state with the test body, so
 * that state is held behind a mutex, an atomic or a gate. A title is looked up only after the
 * stream's answer has been read to its end.
 */
#include <atomic>
#include <thread>

#include "player_media_harness.hpp"
#include "support/icy.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;

// Repeatable binary audio: 13 is odd, so the bytes run through all 256 values, '\0' included,
// before the pattern repeats. Seed 1 gives 1, 14, 27 and so on; another seed starts elsewhere, so
// swapped runs show up in a comparison.
std::string audio(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 13 + seed) & 0xFF);
    return s;
}

// A station that answers every request with the given header and body and
// keeps the request header it saw last.
struct Station {
    // The handler owns its copies of header and body but reaches mu and lastRequest through this,
    // so a Station has to stay where it was built.
    Station(std::string header, std::string body)
        : server([this, header = std::move(header), body = std::move(body)](Conn& c) {
              std::string req = c.readHeader();
              {
                  // Stored before the answer is written, so a test that has its answer finds the
                  // request here. The lock ends before the write, so a slow client does not block
                  // request().
                  std::lock_guard l(mu);
                  lastRequest = req;
              }
              c.write(header + body);
          }) {}
    std::string request() {
        std::lock_guard l(mu);
        return lastRequest;
    }
    std::mutex mu;
    std::string lastRequest;
    // Declared last: the mutex and the string exist before a connection can run the handler, and
    // they are destroyed after the server.
    LoopbackServer server;
};

TEST(StreamRoute, RefusesInvalidAddressesWithoutAnyRequest) {
    MediaRoutes routes;
    Station station(streamHeader(200, "Content-Type: audio/mpeg\r\n"), "x");
    // The refused ftp and user-info targets name this live port, so a route that did fetch one
    // would be seen in connections().
    std::string hostPort = "127.0.0.1:" + std::to_string(station.server.port());
    for (std::string target : {std::string("/stream"), std::string("/stream?url="),
                               std::string("/stream?url=%2Frelative.mp3"),
                               "/stream?url=" + queryEscape("ftp://" + hostPort + "/a"),
                               "/stream?url=" + queryEscape("http://user@" + hostPort + "/a"),
                               "/stream?url=" + queryEscape("http://@" + hostPort + "/a")}) {
        auto r = httpRequest(routes.port(), "GET", target, "x");
        EXPECT_EQ(r.status, 400) << target;
        EXPECT_EQ(r.body, "Invalid stream\n") << target;
        EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    }
    EXPECT_EQ(station.server.connections(), 0);
}

TEST(StreamRoute, ContentTypeTest) {
    struct Case {
        std::string upstreamType;  // "" sends none
        int status;
        std::string answerType;
    };
    // An accepted type is passed on letter for letter, with its case and parameters, and a missing
    // one becomes audio/mpeg. "application/oggish" catches a mere prefix match. A parameter
    // without a value is accepted, the same parameter given twice is not.
    const Case cases[] = {
        {"", 200, "audio/mpeg"},
        {"Audio/AACP; Bitrate=64", 200, "Audio/AACP; Bitrate=64"},
        {"application/ogg", 200, "application/ogg"},
        {"application/octet-stream", 200, "application/octet-stream"},
        {"audio/mpeg; a=1; b", 200, "audio/mpeg; a=1; b"},
        {"application/oggish", 415, ""},
        {"text/html", 415, ""},
        {"video/mp4", 415, ""},
        {"audio", 415, ""},
        {"audio/mpeg; a=1; a=2", 415, ""},
    };
    MediaRoutes routes;
    for (const auto& c : cases) {
        std::string header =
            c.upstreamType.empty() ? "" : "Content-Type: " + c.upstreamType + "\r\n";
        Station station(streamHeader(200, header), "audio-bytes");
        auto r = routes.get("/stream", station.server.base() + "/live");
        EXPECT_EQ(r.status, c.status) << c.upstreamType;
        if (c.status == 200) {
            EXPECT_EQ(r.header("Content-Type"), c.answerType);
            EXPECT_EQ(r.header("Cache-Control"), "no-store");
            EXPECT_EQ(r.body, "audio-bytes");
        } else {
            EXPECT_EQ(r.body, "Unsupported stream format\n");
            EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
        }
    }
}

TEST(StreamRoute, SendsOnlyItsOwnHeadersUpstream) {
    MediaRoutes routes;
    Station station(streamHeader(200, "Content-Type: audio/mpeg\r\n"), "a");
    // The path and query have to reach the station unchanged, while the browser's own Range,
    // Cookie and Accept-Language must not.
    auto r = routes.get("/stream", station.server.base() + "/live?x=1",
                        "Range: bytes=0-\r\nCookie: a=b\r\nAccept-Language: de\r\n");
    EXPECT_EQ(r.status, 200);
    std::string req = station.request();
    EXPECT_EQ(requestTarget(req), "/live?x=1");
    // This header asks a station to mix titles into the audio; without it there would be no
    // metadata to strip.
    EXPECT_EQ(headerValue(req, "Icy-MetaData"), "1");
    EXPECT_EQ(headerValue(req, "User-Agent"), "TideWhistleRadio/0.3.0");
    EXPECT_EQ(headerValue(req, "Range"), "");
    EXPECT_EQ(headerValue(req, "Cookie"), "");
    EXPECT_EQ(headerValue(req, "Accept-Language"), "");
}

TEST(StreamRoute, UpstreamStatusAndFailures) {
    MediaRoutes routes;
    {
        // A 206 from the station counts as success, but the browser is told 200 because it gets a
        // whole answer of its own.
        Station partial(streamHeader(206, "Content-Type: audio/mpeg\r\n"), "part");
        auto r = routes.get("/stream", partial.server.base() + "/");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "part");
    }
    // 204 is a success code too, yet it carries no audio and ends as 502 like the real errors.
    for (int status : {204, 404, 500}) {
        Station station(streamHeader(status, "Content-Type: audio/mpeg\r\n"), "");
        auto r = routes.get("/stream", station.server.base() + "/");
        EXPECT_EQ(r.status, 502) << status;
        EXPECT_EQ(r.body, "Stream unavailable\n");
    }
    // A redirect to a private address is refused by the media client.
    Station redirect(streamHeader(302, "Location: http://10.0.0.5/live\r\n"), "");
    auto r = routes.get("/stream", redirect.server.base() + "/");
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.body, "Stream unavailable\n");
    // Nothing listening.
    int closedPort;
    {
        // The server lives only for this block, so the port number is a real one with no listener
        // left when the request is made.
        LoopbackServer gone([](Conn&) {});
        closedPort = gone.port();
    }
    r = routes.get("/stream", "http://127.0.0.1:" + std::to_string(closedPort) + "/");
    EXPECT_EQ(r.status, 502);
}

TEST(StreamRoute, PlainRelayWhenTheIntervalIsUnusable) {
    // Bytes that would look like a metadata block are relayed untouched.
    std::string body = audio(100000, 1) + metaBlock("StreamTitle='Not a title';");
    MediaRoutes routes;
    // No interval, zero, a negative one, digits followed by letters, and letters alone: none may
    // be read as a number, not even 12abc as 12.
    for (std::string metaint : {"", "icy-metaint: 0\r\n", "icy-metaint: -1\r\n",
                                "icy-metaint: 12abc\r\n", "icy-metaint: abc\r\n"}) {
        Station station(streamHeader(200, "Content-Type: audio/mpeg\r\n" + metaint), body);
        // The id is well formed, so the empty store at the end shows that no title was parsed, not
        // that the id was turned down.
        auto r = httpRequest(routes.port(), "GET",
                             "/stream?id=plain-1&url=" + queryEscape(station.server.base()), "x");
        EXPECT_EQ(r.status, 200) << metaint;
        // Compared inside EXPECT_TRUE so that a failure does not print 100,000 binary bytes.
        EXPECT_TRUE(r.body == body) << metaint;
    }
    EXPECT_EQ(routes.store.size(), 0u);
}

TEST(StreamRoute, StripsMetadataAndRecordsTitles) {
    const std::size_t interval = 16384;
    // wire is what the station sends, with a block after each full run; want is the same audio
    // without the blocks.
    std::string wire, want;
    for (int i = 0; i < 6; ++i) {
        std::string run = audio(interval, i);
        wire += run;
        want += run;
        // A lone zero byte is a block of length zero: it has to be removed like the others but
        // carries no title.
        if (i == 2)
            wire += '\0';
        else
            wire += metaBlock("StreamTitle='Song " + std::to_string(i) + " <&>';StreamUrl='';");
    }
    wire += audio(300, 9);  // the station stops inside a run
    want += audio(300, 9);
    MediaRoutes routes;
    // The odd case of the name and the blanks around the number must not keep the interval from
    // being read as 16384.
    Station station(streamHeader(200, "Content-Type: audio/mpeg\r\nIcy-MetaInt:  16384 \r\n"),
                    wire);
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    auto r = httpRequest(routes.port(), "GET",
                         "/stream?url=" + queryEscape(station.server.base()) + "&id=" + id, "x");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), want.size());
    EXPECT_TRUE(r.body == want);
    auto m = httpRequest(routes.port(), "GET", "/metadata?id=" + id, "x");
    EXPECT_EQ(m.status, 200);
    EXPECT_EQ(m.header("Content-Type"), "application/json");
    EXPECT_EQ(m.header("Cache-Control"), "no-store");
    // The last block wins, so the title is that of i = 5. The characters <, & and > come back as
    // JSON escapes, and StreamUrl is left out.
    EXPECT_EQ(m.body, "{\"title\":\"Song 5 \\u003c\\u0026\\u003e\"}\n");
}

TEST(StreamRoute, MalformedIdRelaysButRecordsNothing) {
    std::string wire = "abcd" + metaBlock("StreamTitle='T';") + "efgh";
    MediaRoutes routes;
    // An empty id, a character that is not allowed, and an id that is too long at 81 characters.
    for (std::string id : {std::string(), std::string("has_underscore"), std::string(81, 'a')}) {
        // With an interval of 4 the wire is "abcd", a block, "efgh". The block is cut out even
        // though its title has no id to be stored under.
        Station station(streamHeader(200, "icy-metaint: 4\r\n"), wire);
        auto r =
            httpRequest(routes.port(), "GET",
                        "/stream?url=" + queryEscape(station.server.base()) + "&id=" + id, "x");
        EXPECT_EQ(r.body, "abcdefgh");
    }
    EXPECT_EQ(routes.store.size(), 0u);
}

TEST(StreamRoute, IntervalLimit) {
    MediaRoutes routes;
    {
        // One more than 16 MiB. Unlike an unreadable interval this does not fall back to a plain
        // relay: the header goes out with the default type and the body stays empty.
        Station over(streamHeader(200, "icy-metaint: 16777217\r\n"), audio(1000, 1));
        auto r = routes.get("/stream", over.server.base());
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Content-Type"), "audio/mpeg");
        EXPECT_EQ(r.body, "");
    }
    std::string run = audio(16777216, 2);
    // Exactly 16 MiB still works: the block after the run is stripped, its title stored, and the 3
    // bytes of "end" follow the audio.
    Station exact(streamHeader(200, "icy-metaint: 16777216\r\n"),
                  run + metaBlock("StreamTitle='Big';") + "end");
    auto r = httpRequest(routes.port(), "GET",
                         "/stream?id=big&url=" + queryEscape(exact.server.base()), "x");
    EXPECT_EQ(r.body.size(), run.size() + 3);
    EXPECT_TRUE(r.body == run + "end");
    EXPECT_EQ(routes.store.lookup("big").Title, "Big");
}

TEST(StreamRoute, HeaderArrivesBeforeAudioAndALeavingBrowserEndsTheUpstream) {
    Gate sendAudio;
    std::atomic<bool> dropped{false};
    // The lambda refers to sendAudio and dropped, which are declared before the server and so
    // outlive it.
    LoopbackServer station([&](Conn& c) {
        c.readHeader();
        c.write(streamHeader(200, "Content-Type: audio/aac\r\n"));
        // Holds the audio back until the test has read the header, which proves that the relay
        // does not wait for the first audio bytes.
        if (!sendAudio.wait()) return;
        c.write(audio(4096, 3));
        // Silence from here on: only the relay can end the transfer.
        dropped = c.peerClosed(10000);
    });
    MediaRoutes routes;
    HttpConnection browser(routes.port());
    browser.send("GET /stream?url=" + queryEscape(station.base()) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    auto h = browser.readHeader();  // no audio has been sent yet
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(h.header("Content-Type"), "audio/aac");
    sendAudio.open();
    // Wait for some audio first, so that the browser leaves in the middle of a running transfer.
    EXPECT_FALSE(browser.readSome().empty());
    browser.close();
    // The close has to travel from the browser through the relay to the station, so the flag is
    // polled instead of read once.
    EXPECT_TRUE(eventually([&] { return dropped.load(); }));
}

TEST(MetadataRoute, AnswersForEveryId) {
    MediaRoutes routes;
    routes.store.setTrack("known-id", "Title");
    // An unknown, a missing and a malformed id all get the same 200 with an empty title, so a page
    // can poll before a title exists.
    const std::pair<std::string, std::string> cases[] = {
        {"/metadata?id=known-id", "{\"title\":\"Title\"}\n"},
        {"/metadata?id=unknown", "{\"title\":\"\"}\n"},
        {"/metadata", "{\"title\":\"\"}\n"},
        {"/metadata?id=bad_id%20x", "{\"title\":\"\"}\n"},
    };
    for (const auto& [target, want] : cases) {
        for (std::string method : {"GET", "POST"}) {
            auto r = httpRequest(routes.port(), method, target, "x");
            EXPECT_EQ(r.status, 200) << target;
            EXPECT_EQ(r.header("Content-Type"), "application/json");
            EXPECT_EQ(r.body, want) << target;
        }
    }
}

// HEAD on the routes that relay: the answer ends after its header, the
// station is left at once, and the next request on the connection is served.
TEST(StreamRoute, HeadEndsAfterTheHeaderOnEveryRelayingRoute) {
    MediaRoutes routes;
    std::atomic<int> left{0};
    LoopbackServer station([&](Conn& c) {
        c.readHeader();
        if (!c.write(streamHeader(200, "Content-Type: audio/mpeg\r\n"))) return;
        // Up to 3000 pieces 10 ms apart take at least 30 s, far beyond the 5 s allowed below. The
        // loop ends early only when a write fails because the relay has gone.
        for (int i = 0; i < 3000 && c.write(audio(1024, i)); ++i) std::this_thread::sleep_for(10ms);
        ++left;
    });
    const std::string routeNames[] = {"/stream", "/hls"};
    int round = 0;
    for (const auto& route : routeNames) {
        SCOPED_TRACE(route);
        auto start = std::chrono::steady_clock::now();
        HttpConnection c(routes.port());
        // Both requests go out in one send. If the HEAD answer carried audio, those bytes would be
        // taken for the start of the /metadata answer and the next read would go wrong.
        c.send("HEAD " + route + "?url=" + queryEscape(station.base() + "/live.aac") +
               " HTTP/1.1\r\nHost: x\r\n\r\nGET /metadata?id=none HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(c.read(true).status, 200);
        auto next = c.read();
        EXPECT_EQ(next.status, 200);
        EXPECT_EQ(next.body, "{\"title\":\"\"}\n");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        ++round;
        // left rises by one per transfer that had started, so after the second route it has to be
        // exactly 2.
        EXPECT_TRUE(eventually([&] { return left.load() == round; }, 5s));
    }
}

}  // namespace
}  // namespace tw::test
