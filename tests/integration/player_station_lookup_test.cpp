/*
 * Tests the station lookup by id, from a browser-style request through the real server to four
 * fake mirrors and the cache file on disk. The route turns the ids into one sorted, lower-case
 * set, which forms both the upstream request and the key of the cache file. Most checks therefore
 * combine the answer with the number of mirror connections, since the body alone often can't tell
 * a cached answer from a new one. Each rig has its own mirrors and data directory, and its
 * connection counts add up over all requests made through it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "player/directory_cache.hpp"
#include "player/station_lookup_route.hpp"
#include "player_directory_harness.hpp"
#include "support/http_client.hpp"

namespace fs = std::filesystem;
using namespace tw::test;

namespace {

// Start of the upstream target. The tests use it both to check what a mirror was asked and to find
// the cache file, so the two must stay in step.
const std::string kLookup = "/json/stations/byuuid?uuids=";
// The three ids sort in the order they are declared (5a, 6b, 7c); the expected upstream lists rely
// on this.
const std::string kHarbour = "5a1b2c3d-1111-4e5f-8a9b-0c1d2e3f4a5b";
const std::string kKueste = "6b2c3d4e-2222-4e5f-8a9b-0c1d2e3f4a5b";
const std::string kGone = "7c3d4e5f-3333-4e5f-8a9b-0c1d2e3f4a5b";

// The directory's answer for the ids it still knows: the records of those
// (as it sends them, trimmed), none for the others.
std::string known() {
    // Holds a record for kHarbour only, and ends in a newline so that any trimming of the body on
    // its way through would be noticed.
    return "[{\"stationuuid\":\"" + kHarbour +
           "\",\"name\":\"Harbour Lights FM\",\"url\":\"http://stream.harbour.example/live\","
           "\"url_resolved\":\"http://edge2.harbour.example/live.mp3\",\"favicon\":"
           "\"https://harbour.example/logo.png\",\"lastcheckok\":1}]\n";
}

// Fake mirrors, the data directory and the real server running the routes;
// behind the gate when a token path is given.
struct Rig {
    // Members are built in this order: world needs the mirrors' addresses and server needs world's
    // services. Moving one up would use a member before it exists.
    FakeMirrors mirrors;
    TestServices world{{.mirrors = mirrors.bases()}};
    RouteServer server;

    explicit Rig(const std::vector<std::string>& answers, const std::string& token = "")
        : mirrors(answers), server(world.services, token) {}

    HttpResponse lookup(const std::string& rawQuery, const std::string& prefix = "",
                        const std::string& extra = "") {
        // prefix must bring its own slashes: "/" without a gate, or the token path, which starts
        // and ends with one.
        return httpRequest(server.port(), "GET", prefix + "stations/byid?" + rawQuery,
                           server.address(), extra);
    }
    HttpResponse lookupIds(const std::string& ids) { return lookup("ids=" + ids, "/"); }
    fs::path cacheFile(const std::string& ids) {
        // ids must be in the form the route sends upstream, lower-case and sorted, or the path
        // names a file the route never touches.
        return tw::player::directoryCacheFile(world.data.path(), kLookup + ids);
    }
    void seedCache(const std::string& ids, const std::string& bytes, std::chrono::seconds age) {
        // Write first, then set the time: writing makes the file new again and would undo the age.
        writeFile(cacheFile(ids), bytes);
        fs::last_write_time(cacheFile(ids), fs::file_time_type::clock::now() - age);
    }
};

// Fills the list up to four answers, one per mirror, with failing ones. A lookup that wrongly
// passes over a good answer then meets only mirrors that are down.
std::vector<std::string> firstAnswers(std::vector<std::string> head) {
    while (head.size() < 4) head.push_back(downAnswer());
    return head;
}

const std::vector<std::string> kAllDown(4, downAnswer());

// n distinct well-formed ids joined by commas.
std::string manyIds(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        // Twelve hex digits and the closing null. With the 24 fixed characters this makes the 36
        // of a uuid; i = 10 ends in 00000000000a.
        char tail[13];
        std::snprintf(tail, sizeof tail, "%012x", i);
        if (i) out += ",";
        out += "00000000-0000-4000-8000-" + std::string(tail);
    }
    return out;
}

// body is the whole text including its newline. X-Cached must be missing because it marks only an
// old copy served in place of the directory's answer.
void expectPlain(const HttpResponse& r, int status, const std::string& body) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(r.has("X-Cached"));
    EXPECT_EQ(r.body, body);
}

}  // namespace

TEST(DirstateLookup, AsksTheDirectoryOnceForTheSortedIdsAndPassesItsAnswerOn) {
    Rig rig(firstAnswers({jsonAnswer(known())}));
    // Upper case, out of order and repeated: one upstream set, in lower case.
    std::string upper = kKueste;
    for (auto& c : upper) c = char(std::toupper(c));
    // Four ids are named but three are left, because the upper-case kKueste and the lower-case one
    // are the same station.
    auto r = rig.lookupIds(upper + "," + kGone + "," + kHarbour + "," + kKueste);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_FALSE(r.has("X-Cached"));
    // An id the directory no longer knows is simply not in its answer.
    EXPECT_EQ(r.body, known());
    const std::string ids = kHarbour + "," + kKueste + "," + kGone;
    EXPECT_EQ(rig.mirrors[0].targets(), std::vector<std::string>{kLookup + ids});
    // Counted over all four mirrors, so a good first answer must also end the search.
    EXPECT_EQ(rig.mirrors.connections(), 1);
    EXPECT_EQ(readFile(rig.cacheFile(ids)), known());
}

TEST(DirstateLookup, AFailingMirrorHandsOverToTheNext) {
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        std::size_t served;  // the mirror whose answer arrives
    };
    // The web page arrives with status 200, so a good status alone must not end the search; the
    // answer has to be JSON.
    const Case cases[] = {
        {"first down", firstAnswers({downAnswer(), jsonAnswer(known())}), 1},
        {"first sends a web page",
         firstAnswers(
             {httpResponse(200, "text/html", "<html>Maintenance</html>"), jsonAnswer(known())}),
         1},
        {"only the last answers",
         {downAnswer(), downAnswer(), downAnswer(), jsonAnswer(known())},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.answers);
        auto r = rig.lookupIds(kHarbour);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, known());
        for (std::size_t i = 0; i < 4; ++i) {
            // Mirrors up to and including the serving one are asked once, later ones not at all.
            // With served = 1, mirrors 0 and 1 list the target while 2 and 3 stay empty.
            auto expected = i <= c.served ? std::vector<std::string>{kLookup + kHarbour}
                                          : std::vector<std::string>{};
            EXPECT_EQ(rig.mirrors[i].targets(), expected) << i;
        }
    }
}

TEST(DirstateLookup, AnythingButOneToAHundredUuidsIsRefusedWithoutAskingTheDirectory) {
    const std::string queries[] = {
        "",
        "id=" + kHarbour,
        "ids=",
        "ids=" + kHarbour.substr(1),                                         // 35 characters
        "ids=" + kHarbour + "0",                                             // 37 characters
        "ids=" + kHarbour.substr(0, 35) + "g",                               // not hex
        "ids=5a1b2c3d1-111-4e5f-8a9b-0c1d2e3f4a5b",                          // a dash moved
        "ids=" + kHarbour + ",",                                             // an empty id
        "ids=," + kHarbour,                                                  //
        "ids=" + kHarbour + "+" + kKueste,                                   // a space between
        "ids=" + kHarbour + "%2F..%2F..%2Fstate",                            // a path
        "ids=" + manyIds(101),                                               // too many
        "ids=" + kHarbour + "%00",                                           //
        "ids=%E2%80%8B" + kHarbour,                                          // a zero-width space
        "ids=" + kHarbour + ",5a1b2c3d-1111-4e5f-8a9b-0c1d2e3f4a5b-0c1d2e",  // one too long
    };
    // Every mirror would give a good answer, so a query that slipped through would return 200 and
    // raise the connection count.
    Rig rig(std::vector<std::string>(4, jsonAnswer(known())));
    for (const auto& q : queries) {
        // Cut short because the list of 101 ids alone runs to 3736 characters.
        SCOPED_TRACE(q.substr(0, 80));
        expectPlain(rig.lookup(q, "/"), 400, "Invalid station ids\n");
    }
    // One rig serves all the queries, so this single zero covers the whole loop.
    EXPECT_EQ(rig.mirrors.connections(), 0);
    // The most one request may name still goes through.
    EXPECT_EQ(rig.lookupIds(manyIds(100)).status, 200);
    EXPECT_EQ(rig.mirrors.connections(), 1);
}

TEST(DirstateLookup, TheSameStationsAgainComeFromTheCache) {
    Rig rig(firstAnswers({jsonAnswer(known())}));
    ASSERT_EQ(rig.lookupIds(kHarbour + "," + kGone).status, 200);
    ASSERT_EQ(rig.mirrors.connections(), 1);
    // Named in another order, the same set of stations.
    auto again = rig.lookupIds(kGone + "," + kHarbour);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, known());
    EXPECT_FALSE(again.has("X-Cached"));
    EXPECT_EQ(rig.mirrors.connections(), 1);
    // Another set is asked for.
    EXPECT_EQ(rig.lookupIds(kHarbour).status, 200);
    // A miss although kHarbour's record is in the first cached answer: the key is the whole set of
    // ids, not the single station.
    EXPECT_EQ(rig.mirrors.connections(), 2);
}

TEST(DirstateLookup, CacheAgeAndMirrorsDecideTheAnswer) {
    using namespace std::chrono_literals;
    // The name differs from the one in known(), so the body shows which source was used.
    const std::string cached = "[{\"stationuuid\":\"" + kHarbour + "\",\"name\":\"cached\"}]";
    struct Case {
        const char* name;
        bool mirrorsUp;
        // The word "copy" stands for the valid document above; any other text is written to the
        // file as it is.
        const char* cache;  // nullptr: no cache file
        std::chrono::seconds age;
        int status;
        // fromCache says where the body comes from, marked whether X-Cached is set. A fresh copy
        // is served unmarked, an old one only after the mirrors failed, and then marked.
        bool fromCache, marked;
        int connections;
    };
    // 590 s leaves a slow run ten seconds before the copy turns old, while 600 s already sends the
    // route to the directory. The truncated copy is new by its time, yet it serves neither as a
    // fresh answer nor as a fallback.
    const Case cases[] = {
        {"fresh copy", true, "copy", 590s, 200, true, false, 0},
        {"ten minutes old", true, "copy", 600s, 200, false, false, 1},
        {"old copy, mirrors down", false, "copy", 3600s, 200, true, true, 4},
        {"no copy, mirrors down", false, nullptr, 0s, 503, false, false, 4},
        {"truncated copy, mirrors down", false, "[{\"stationuuid\":", 0s, 503, false, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.mirrorsUp ? firstAnswers({jsonAnswer(known())}) : kAllDown);
        if (c.cache)
            rig.seedCache(kHarbour, std::string(c.cache) == "copy" ? cached : c.cache, c.age);
        auto r = rig.lookupIds(kHarbour);
        EXPECT_EQ(rig.mirrors.connections(), c.connections);
        if (c.status == 503) {
            expectPlain(r, 503, "Directory unavailable\n");
            continue;
        }
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, c.fromCache ? cached : known());
        EXPECT_EQ(r.has("X-Cached"), c.marked);
    }
}

TEST(DirstateLookup, TheGateStandsInFrontOfTheRoute) {
    const std::string token = "/0123456789abcdef0123456789abcdef/";
    Rig rig(firstAnswers({jsonAnswer(known())}), token);
    const std::string own = "Origin: http://" + rig.server.address() + "\r\n";
    struct Case {
        const char* name;
        std::string prefix, extra;
        int status;
    };
    // A missing or wrong token gives 404, as if nothing were there; the second case differs from
    // the real token in its last digit only. With the right token, a foreign origin gives 403.
    const Case cases[] = {
        {"no token", "/", "", 404},
        {"another token", "/0123456789abcdef0123456789abcdee/", "", 404},
        {"foreign origin", token, "Origin: http://evil.example\r\n", 403},
        {"own origin", token, own, 200},
        {"no origin", token, "", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rig.lookup("ids=" + kHarbour, c.prefix, c.extra);
        EXPECT_EQ(r.status, c.status);
        // The gate's own refusals go out without this header. It appears on answers from the route
        // behind the gate, including the 400 checked at the end.
        EXPECT_EQ(r.has("Content-Security-Policy"), c.status == 200);
        if (c.status == 200) {
            EXPECT_EQ(r.body, known());
        }
    }
    // Only the two admitted requests reached the route; the second was the cache's.
    EXPECT_EQ(rig.mirrors.connections(), 1);
    // A refusal of the route behind the gate carries the gate's headers.
    auto bad = rig.lookup("ids=x", token);
    expectPlain(bad, 400, "Invalid station ids\n");
    EXPECT_TRUE(bad.has("Content-Security-Policy"));
}
