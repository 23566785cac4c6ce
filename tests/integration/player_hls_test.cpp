/*
 * Checks the /hls route, which fetches an upstream address and either rewrites a playlist or
 * relays a segment. Playlist entries are resolved against the address that finally answered and
 * turned into /hls addresses again, so the browser's next requests also pass through the relay.
 * Most tests pair a scripted upstream with a MediaRoutes server, send one request and compare both
 * ends. The upstream handlers run beside the test, so the recorded request is guarded by a mutex
 * and the flag for a dropped connection is atomic.
 */
#include <atomic>

#include "player_media_harness.hpp"

namespace tw::test {
namespace {

// Answers each request by its target; records the last request header.
struct Upstream {
    using Answer = std::function<std::string(const std::string& target)>;
    explicit Upstream(Answer answer)
        : server([this, answer = std::move(answer)](Conn& c) {
              std::string req = c.readHeader();
              {
                  std::lock_guard l(mu);
                  // Stored before the answer goes out, so request() finds it once the route has
                  // replied.
                  last = req;
              }
              c.write(answer(requestTarget(req)));
          }) {}
    std::string request() {
        std::lock_guard l(mu);
        return last;
    }
    std::string base() const { return server.base(); }
    std::mutex mu;
    std::string last;
    // Declared after the mutex and the string its handler uses, so they are built before it and
    // destroyed after it.
    LoopbackServer server;
};

// The expected form of a rewritten entry: a relative address with the whole upstream address
// escaped into its query.
std::string relay(const std::string& absolute) {
    return "hls?url=" + queryEscape(absolute);
}

TEST(HlsRoute, RewritesAMasterPlaylist) {
    Upstream up([](const std::string&) {
        return httpResponse(200, "application/vnd.apple.mpegurl",
                            "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow/index.m3u8\n");
    });
    MediaRoutes routes;
    auto r = routes.get("/hls", up.base() + "/live/master.m3u8");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "application/vnd.apple.mpegurl");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    // The entry low/index.m3u8 is relative to /live/master.m3u8, so it becomes
    // /live/low/index.m3u8 before it is escaped.
    EXPECT_EQ(r.body, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" +
                          relay(up.base() + "/live/low/index.m3u8") + "\n");
    EXPECT_EQ(headerValue(up.request(), "User-Agent"), "TideWhistleRadio/0.3.0");
}

TEST(HlsRoute, ResolvesAgainstTheRedirectedAddress) {
    Upstream up([](const std::string& target) {
        if (target == "/start")
            return std::string(
                "HTTP/1.1 302 Found\r\nLocation: /moved/deep/list\r\n"
                "Content-Length: 0\r\n\r\n");
        // Neither the type nor the path says playlist here; the opening #EXTM3U alone marks it as
        // one. The entry must resolve to /moved/deep/seg1.aac, not to /seg1.aac beside the first
        // address.
        return httpResponse(200, "text/plain", "#EXTM3U\nseg1.aac\n");
    });
    MediaRoutes routes;
    auto r = routes.get("/hls", up.base() + "/start");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "#EXTM3U\n" + relay(up.base() + "/moved/deep/seg1.aac") + "\n");
}

TEST(HlsRoute, PlaylistChecks) {
    struct Case {
        const char* name;
        std::string path;
        std::string type;
        std::string body;
        int status;
        std::string answer;  // body of an error answer
    };
    std::string big(2 * 1024 * 1024, '#');
    std::string exact = "#EXTM3U\n";
    while (exact.size() < 2 * 1024 * 1024) exact += "#" + std::string(1000, 'c') + "\n";
    // Cut to one byte below 2 MiB, then closed with a newline, which gives exactly 2,097,152
    // bytes. The filler is split into lines of about 1,000 bytes so that the limit on line length
    // does not decide the case.
    exact.resize(2 * 1024 * 1024 - 1);
    exact += "\n";
    // With its leading '#', the second line is 1,048,576 bytes long and is refused; shortLine has
    // one byte fewer and passes.
    std::string longLine = "#EXTM3U\n#" + std::string(1024 * 1024 - 1, 'x') + "\n";
    std::string shortLine = "#EXTM3U\n#" + std::string(1024 * 1024 - 2, 'x') + "\n";
    // Two kinds of refusal are told apart: 502 for a body that is not a playlist or is too large,
    // and 415 for a real playlist that uses something the route does not support. A type or a path
    // that promises a playlist makes a bad body an error instead of a segment to relay.
    const Case cases[] = {
        {"blank lines first, found by type", "/a", "audio/mpegurl", "\n\n  #EXTM3U\nx.ts\n", 200,
         ""},
        {"BOM found by type", "/a", "application/x-mpegURL", "\xEF\xBB\xBF#EXTM3U\nx.ts\n", 502,
         "Invalid playlist\n"},
        {"BOM found by path", "/a.m3u8", "", "\xEF\xBB\xBF#EXTM3U\nx.ts\n", 502,
         "Invalid playlist\n"},
        {"text/plain and .M3U8", "/LIST.M3U8", "text/plain", "#EXTM3U\nx.ts\n", 200, ""},
        {"not a playlist inside", "/a.m3u8", "", "<html></html>", 502, "Invalid playlist\n"},
        {"exactly 2 MiB", "/a.m3u8", "", exact, 200, ""},
        {"one byte more", "/a.m3u8", "", exact + "#", 502, "Invalid playlist\n"},
        {"more than 2 MiB by signature", "/a", "", "#EXTM3U\n" + big, 502, "Invalid playlist\n"},
        {"1 MiB line", "/a.m3u8", "", longLine, 415, "Unsupported playlist\n"},
        {"one byte shorter", "/a.m3u8", "", shortLine, 200, ""},
        {"SAMPLE-AES", "/a.m3u8", "", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n", 415,
         "Unsupported playlist\n"},
        {"foreign key format", "/a.m3u8", "",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"x\"\n", 415,
         "Unsupported playlist\n"},
        {"ftp key", "/a.m3u8", "", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"ftp://h/k\"\n", 415,
         "Unsupported playlist\n"},
    };
    for (const auto& c : cases) {
        Upstream up([&](const std::string&) {
            // An empty type leaves the header out altogether, so the route has only the path and
            // the body to go by.
            std::string extra = c.type.empty() ? "" : "Content-Type: " + c.type + "\r\n";
            return "HTTP/1.1 200 OK\r\n" + extra +
                   "Content-Length: " + std::to_string(c.body.size()) +
                   "\r\nConnection: close\r\n\r\n" + c.body;
        });
        MediaRoutes routes;
        auto r = routes.get("/hls", up.base() + c.path);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status != 200) {
            EXPECT_EQ(r.body, c.answer) << c.name;
        } else {
            EXPECT_EQ(r.header("Content-Type"), "application/vnd.apple.mpegurl") << c.name;
        }
    }
}

TEST(HlsRoute, SegmentTypes) {
    // Audio and video types pass through unchanged, parameters and letter case included. A missing
    // type, another kind, or "video/" with no subtype becomes application/octet-stream.
    const std::pair<std::string, std::string> cases[] = {
        {"video/MP2T", "video/MP2T"},           {"audio/aac; x=1", "audio/aac; x=1"},
        {"", "application/octet-stream"},       {"text/plain", "application/octet-stream"},
        {"video/", "application/octet-stream"},
    };
    MediaRoutes routes;
    std::string body(10000, '\x47');
    for (const auto& [type, want] : cases) {
        // clang 14 cannot capture a structured binding.
        Upstream up([&, &type = type](const std::string&) {
            std::string extra = type.empty() ? "" : "Content-Type: " + type + "\r\n";
            return "HTTP/1.1 200 OK\r\n" + extra + "Content-Length: 10000\r\nAccept-Ranges: " +
                   "bytes\r\nX-Other: 1\r\nConnection: close\r\n\r\n" + body;
        });
        auto r = routes.get("/hls", up.base() + "/seg.ts");
        EXPECT_EQ(r.status, 200) << type;
        EXPECT_EQ(r.header("Content-Type"), want) << type;
        EXPECT_EQ(r.header("Cache-Control"), "no-store");
        // Upstream headers are not copied wholesale: these two were sent and must not come
        // through.
        EXPECT_FALSE(r.has("Accept-Ranges"));
        EXPECT_FALSE(r.has("X-Other"));
        EXPECT_TRUE(r.body == body) << type;
    }
}

TEST(HlsRoute, RangeIsPassedAndAnsweredWith206) {
    Upstream up([](const std::string&) {
        return std::string(
            "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp2t\r\nContent-Range: bytes "
            "100-104/5000\r\nContent-Length: 5\r\nConnection: close\r\n\r\nabcde");
    });
    MediaRoutes routes;
    auto r = routes.get("/hls", up.base() + "/seg.ts", "Range: bytes=100-104\r\n");
    // The upstream's 206 and its Content-Range must reach the browser, or it would take these five
    // bytes for the whole segment.
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.header("Content-Range"), "bytes 100-104/5000");
    EXPECT_EQ(r.body, "abcde");
    EXPECT_EQ(headerValue(up.request(), "Range"), "bytes=100-104");
}

TEST(HlsRoute, SegmentSizeLimit) {
    const std::int64_t limit = 64 * 1024 * 1024;
    MediaRoutes routes;
    {
        // A declared length one byte over 64 MiB is refused before any body arrives, so an error
        // status can still be sent.
        Upstream declared([&](const std::string&) {
            return "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Range: bytes 0-1/2\r\n"
                   "Content-Length: " +
                   std::to_string(limit + 1) + "\r\n\r\n";
        });
        auto r = routes.get("/hls", declared.base() + "/seg.ts");
        EXPECT_EQ(r.status, 502);
        EXPECT_EQ(r.body, "Segment too large\n");
        EXPECT_EQ(r.header("Cache-Control"), "no-store");
        EXPECT_EQ(r.header("Content-Range"), "bytes 0-1/2");
    }
    LoopbackServer undeclared([&](Conn& c) {
        c.readHeader();
        c.write(streamHeader(200, "Content-Type: video/mp2t\r\n"));
        std::string chunk(1024 * 1024, 'z');
        // Without a declared length the excess shows only after the 200 has gone out, so the body
        // is cut instead: 80 MiB are offered and exactly 64 MiB arrive. The write fails once the
        // relay has left, which ends the loop early.
        for (int i = 0; i < 80; ++i)
            if (!c.write(chunk)) break;
    });
    auto r = routes.get("/hls", undeclared.base() + "/seg.ts");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(std::int64_t(r.body.size()), limit);
}

TEST(HlsRoute, Refusals) {
    MediaRoutes routes;
    // An address that is not HTTP is the caller's mistake and gets 400, while an upstream that
    // answers 404 gives 502.
    auto r = httpRequest(routes.port(), "GET", "/hls?url=ftp%3A%2F%2Fh%2Fa.m3u8", "x");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, "Invalid stream\n");
    Upstream missing([](const std::string&) { return httpResponse(404, "text/plain", "no"); });
    r = routes.get("/hls", missing.base() + "/a.m3u8");
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.body, "Stream unavailable\n");
}

TEST(HlsRoute, ALeavingBrowserEndsTheUpstream) {
    std::atomic<bool> dropped{false};
    LoopbackServer up([&](Conn& c) {
        c.readHeader();
        c.write(streamHeader(200, "Content-Type: video/mp2t\r\n") + std::string(65536, 'q'));
        // The station sends nothing more: only the relay can end the transfer.
        dropped = c.peerClosed(10000);
    });
    MediaRoutes routes;
    HttpConnection browser(routes.port());
    browser.send("GET /hls?url=" + queryEscape(up.base() + "/s.ts") +
                 " HTTP/1.1\r\nHost: x\r\n\r\n");
    // Reading the header first makes sure the relay is in the middle of the transfer when the
    // browser leaves.
    EXPECT_EQ(browser.readHeader().status, 200);
    browser.close();
    EXPECT_TRUE(eventually([&] { return dropped.load(); }));
}

}  // namespace
}  // namespace tw::test
