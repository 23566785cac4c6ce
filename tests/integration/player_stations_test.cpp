/*
 * Tests the station search, from the browser's query through the real server to four fake mirrors
 * and the cache file. The route rebuilds the query with fixed parameters and checked filters, and
 * the result is both the upstream target and the key of the cache file. A copy under ten minutes
 * old answers by itself; otherwise the mirrors are tried in turn, and an older copy is used only
 * when all of them fail. The last test covers a browser that leaves while a mirror is still being
 * waited for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "player/stations_route.hpp"
#include "player_directory_harness.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"

namespace fs = std::filesystem;
using namespace tw::test;
using std::chrono::steady_clock;

namespace {

const std::string kSearch = "/json/stations/search?";
// The parameters stand in alphabetical order, and a filter takes its place among them: countrycode
// first, name after limit, tag last. Expected targets and cache paths compare the whole text, so
// the order counts.
const std::string kDefault = "hidebroken=true&limit=100&offset=0&order=clickcount&reverse=true";

// A directory answer as the service sends it (trimmed to two records).
std::string sample() {
    // Uneven white space, line breaks and a non-ASCII name are there on purpose: comparing bodies
    // with this text shows that the bytes pass through unchanged.
    return "[\n {\"stationuuid\": \"5a1b2c3d-1111-4e5f-8a9b-0c1d2e3f4a5b\",\n"
           "  \"name\": \"Harbour Lights FM\", \"url_resolved\": "
           "\"http://stream.harbour.example/live\",\n"
           "  \"tags\": \"pop,top 40\", \"countrycode\": \"IE\", \"votes\": 5210},\n"
           " {\"stationuuid\": \"6b2c3d4e-2222-4e5f-8a9b-0c1d2e3f4a5b\", \"name\": "
           "\"K\u00fcstenwelle\",\n"
           "  \"url\": \"https://k.example/hls/master.m3u8\", \"hls\": 1, \"votes\": 12}\n]\n";
}

// Fake mirrors, the data directory and the real server running /stations.
struct Rig {
    // The order of these members is the order they are built in, and each one needs the one before
    // it.
    FakeMirrors mirrors;
    TestServices world{{.mirrors = mirrors.bases()}};
    RouteServer server{world.services};

    explicit Rig(const std::vector<std::string>& answers) : mirrors(answers) {}

    HttpResponse search(const std::string& rawQuery = "") {
        std::string target = "/stations";
        // Without a query the target stays a bare "/stations", which is how the default search is
        // asked for.
        if (!rawQuery.empty()) target += "?" + rawQuery;
        return httpRequest(server.port(), "GET", target, "127.0.0.1");
    }
    fs::path cacheFile(const std::string& query = kDefault) {
        // query is the rebuilt upstream form, not what the browser sent: a search for name=Harbour
        // is filed under the full list of parameters.
        return tw::player::searchCacheFile(world.data.path(), kSearch + query);
    }
    // A cache file of the given age (negative: from the future).
    void seedCache(const std::string& bytes, std::chrono::seconds age,
                   const std::string& query = kDefault) {
        // The time is set after writing, since writing resets it. An age of -3600 s subtracts a
        // negative value and puts the file an hour ahead.
        writeFile(cacheFile(query), bytes);
        fs::last_write_time(cacheFile(query), fs::file_time_type::clock::now() - age);
    }
};

const std::vector<std::string> kAllDown(4, downAnswer());

// Pads the list with failing mirrors up to four; a list that already has four or more comes back
// unchanged.
std::vector<std::string> firstAnswers(std::vector<std::string> head) {
    while (head.size() < 4) head.push_back(downAnswer());
    return head;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(DirstateStations, DefaultSearchIsAskedUpstreamAndCached) {
    Rig rig(firstAnswers({jsonAnswer(sample())}));
    auto r = rig.search();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_FALSE(r.has("X-Cached"));
    EXPECT_EQ(r.body, sample());
    EXPECT_EQ(rig.mirrors[0].targets(), std::vector<std::string>{kSearch + kDefault});
    EXPECT_EQ(rig.mirrors.connections(), 1);
    // The cache keeps the same bytes the browser got, final newline included.
    EXPECT_EQ(readFile(rig.cacheFile()), sample());
}

TEST(DirstateStations, UpstreamQueryKeepsFixedParametersAndFilterLimits) {
    struct Case {
        std::string rawQuery;
        std::string upstreamQuery;
    };
    // encoded goes in as it is, so the caller must already have it percent-encoded.
    auto named = [](const std::string& encoded) {
        return "hidebroken=true&limit=100&name=" + encoded +
               "&offset=0&order=clickcount&reverse=true";
    };
    // One character, but two bytes once decoded. Eighty of them make 160 bytes and are dropped
    // just like 160 plain letters, which shows that the limit of 159 counts bytes and not
    // characters.
    const std::string e9 = "%C3%A9";
    // Values the route won't take are dropped without an error. The browser's limit and order are
    // ignored, an offset that is no number or lies outside 0 to 100000 becomes 0, and a name that
    // is too long is left out.
    const Case cases[] = {
        {"limit=5&order=name", kDefault},
        {"name=" + repeat("a", 159), named(repeat("a", 159))},
        {"name=" + repeat("a", 160), kDefault},
        {"name=" + repeat(e9, 80), kDefault},
        {"offset=-5", kDefault},
        {"offset=abc", kDefault},
        {"offset=100001", kDefault},
        {"offset=100000", "hidebroken=true&limit=100&offset=100000&order=clickcount&reverse=true"},
        {"tag=jazz+club&countrycode=DE",
         "countrycode=DE&hidebroken=true&limit=100&offset=0&order=clickcount&reverse=true"
         "&tag=jazz+club"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rawQuery.substr(0, 60));
        // A new rig for each case: several cases lead to the same default search, and with a
        // shared cache only the first would reach a mirror.
        Rig rig(firstAnswers({jsonAnswer("[]")}));
        EXPECT_EQ(rig.search(c.rawQuery).status, 200);
        EXPECT_EQ(rig.mirrors[0].targets(), std::vector<std::string>{kSearch + c.upstreamQuery});
    }
}

TEST(DirstateStations, RepeatedSearchWithinTenMinutesComesFromCache) {
    Rig rig(firstAnswers({jsonAnswer(sample())}));
    ASSERT_EQ(rig.search("name=Harbour").status, 200);
    ASSERT_EQ(rig.mirrors.connections(), 1);
    auto again = rig.search("name=Harbour");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, sample());
    EXPECT_FALSE(again.has("X-Cached"));
    // This count is the real proof, since the mirror would have sent the same body a second time.
    EXPECT_EQ(rig.mirrors.connections(), 1);
}

TEST(DirstateStations, CacheAgeDecidesBetweenCacheAndDirectory) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::chrono::seconds age;
        bool directoryAsked;
    };
    // A time in the future counts as fresh, so a clock that was set back doesn't make the copy
    // useless.
    const Case cases[] = {
        {"fresh", 590s, false},
        {"future modification time", -3600s, false},
        {"ten minutes old", 600s, true},
        {"eleven minutes old", 660s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(firstAnswers({jsonAnswer(sample())}));
        rig.seedCache("[{\"name\":\"cached\"}]", c.age);
        auto r = rig.search();
        EXPECT_EQ(r.status, 200);
        EXPECT_FALSE(r.has("X-Cached"));
        EXPECT_EQ(rig.mirrors.connections(), c.directoryAsked ? 1 : 0);
        std::string expected = c.directoryAsked ? sample() : "[{\"name\":\"cached\"}]";
        EXPECT_EQ(r.body, expected);
        // Read from disk as well: asking the directory must replace the old copy, while an answer
        // from the cache must leave it alone.
        EXPECT_EQ(readFile(rig.cacheFile()), expected);
    }
}

TEST(DirstateStations, StaleCacheServedWithMarkerWhenEveryMirrorFails) {
    Rig rig(kAllDown);
    // One minute past the limit, so the mirrors have to be tried before this copy may be used.
    rig.seedCache(sample(), std::chrono::minutes(11));
    auto r = rig.search();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("X-Cached"), "1");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, sample());
    // Each mirror is asked exactly once, so the fallback comes neither early nor after repeated
    // tries.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rig.mirrors[i].connections(), 1) << i;
}

TEST(DirstateStations, WithoutUsableCacheEveryMirrorFailingIs503) {
    struct Case {
        const char* name;
        const char* cache;  // nullptr: no cache file
    };
    const Case cases[] = {
        {"no cache file", nullptr},
        {"truncated cache file", "[{\"name\":\"Harbour Lights FM\",\"url\":\"http://"},
        {"empty cache file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(kAllDown);
        // Fresh by its time, yet never served because it is not valid JSON.
        if (c.cache) rig.seedCache(c.cache, std::chrono::seconds(0));
        auto r = rig.search();
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
        EXPECT_FALSE(r.has("X-Cached"));
        EXPECT_EQ(r.body, "Directory unavailable\n");
        // A copy that can't be parsed must not stop the search: all four mirrors are still tried,
        // as with no file at all.
        EXPECT_EQ(rig.mirrors.connections(), 4);
    }
}

TEST(DirstateStations, TruncatedCacheIsReplacedByTheDirectoryAnswer) {
    Rig rig(firstAnswers({jsonAnswer(sample())}));
    // Half of the text lacks the closing bracket. With an age of zero, only the content can make
    // the route reject it.
    rig.seedCache(sample().substr(0, sample().size() / 2), std::chrono::seconds(0));
    auto r = rig.search();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, sample());
    EXPECT_EQ(readFile(rig.cacheFile()), sample());
}

TEST(DirstateStations, HtmlFromFirstMirrorFallsThroughToJsonFromSecond) {
    Rig rig(firstAnswers({httpResponse(200, "text/html", "<html><body>Maintenance</body></html>"),
                          jsonAnswer(sample())}));
    auto r = rig.search("name=Harbour");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, sample());
    EXPECT_FALSE(r.has("X-Cached"));
    // The page from the first mirror costs one connection, the second mirror's JSON ends the
    // search, and the third is never reached.
    EXPECT_EQ(rig.mirrors[0].connections(), 1);
    EXPECT_EQ(rig.mirrors[1].connections(), 1);
    EXPECT_EQ(rig.mirrors[2].connections(), 0);
    EXPECT_EQ(readFile(rig.cacheFile(
                  "hidebroken=true&limit=100&name=Harbour&offset=0&order=clickcount&reverse=true")),
              sample());
}

TEST(DirstateStations, ADeletedCacheFolderIsMadeAgainAndAFailedWriteStillAnswers) {
    struct Case {
        const char* name;
        bool fileInTheWay;  // else the folder is simply gone
        bool cached;
    } cases[] = {
        {"folder deleted while running", false, true},
        {"a file where the folder should be", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(firstAnswers({jsonAnswer(sample())}));
        fs::path cache = rig.world.data.path() / "cache";
        // Removed once the server is running, so the folder has to be made again while a request
        // is handled, not at startup.
        fs::remove_all(cache);
        if (c.fileInTheWay) writeFile(cache, "not a folder");
        auto r = rig.search();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, sample());
        // With a plain file in the way nothing can exist below it, so the search must answer from
        // the directory without storing anything.
        EXPECT_EQ(fs::exists(rig.cacheFile()), c.cached);
        if (c.cached) {
            EXPECT_EQ(readFile(rig.cacheFile()), sample());
            // A folder made again must be open to its owner only, mode 0700.
            EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
        }
    }
}

TEST(DirstateStations, BrowserDisconnectDropsUpstreamAndTriesNoOtherMirror) {
    // Both promises are declared before the mirror whose handler sets them, so they outlive it.
    std::promise<void> requested;
    std::promise<steady_clock::time_point> dropped;
    // A mirror that takes the request and then never answers.
    LoopbackServer slow([&](Conn& c) {
        // A connection that brings no request must not count as one. set_value throws when called
        // twice on a promise, so the test also relies on this mirror being asked just once.
        if (c.readHeader().empty()) return;
        requested.set_value();
        if (c.peerClosed(10000)) dropped.set_value(steady_clock::now());
    });
    FakeMirrors others(std::vector<std::string>(3, jsonAnswer(sample())));
    // The slow mirror comes first so that it is the one asked; the other three would answer at
    // once, which makes a wrong move to the next one visible in their count.
    std::vector<std::string> bases{slow.base()};
    for (auto& b : others.bases()) bases.push_back(b);
    TestServices world{{.mirrors = bases}};
    RouteServer server{world.services};

    HttpConnection browser(server.port());
    ASSERT_TRUE(browser.send("GET /stations?name=slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // The browser may leave only after the request has reached the mirror, or there would be no
    // upstream connection to drop.
    ASSERT_EQ(requested.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Taken before the close, so the measured time includes all of it.
    auto closedAt = steady_clock::now();
    browser.close();

    auto droppedAt = dropped.get_future();
    ASSERT_EQ(droppedAt.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The 5 s above only keep the test from hanging; the rule itself is that the upstream
    // connection is dropped within one second.
    EXPECT_LT(droppedAt.get() - closedAt, std::chrono::seconds(1));

    // Once the request has ended, no other mirror has been asked.
    EXPECT_TRUE(tw::test::eventually([&] { return server.server().openConnections() == 0; }));
    EXPECT_EQ(others.connections(), 0);
}
