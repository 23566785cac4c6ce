/*
 * Checks how api fetches a path from a list of mirrors. It tries them until one gives a 200 answer
 * holding acceptable JSON, and returns that body as it came; if none does, the caller gets the
 * last mirror's error. Each test scripts the four mirrors, calls api directly and then counts
 * connections or compares targets to see how far it went.
 */
#include <gtest/gtest.h>

#include <string>

#include "player/directory_api.hpp"
#include "player_directory_harness.hpp"

using namespace tw::test;
using tw::player::api;

namespace {

// A JSON array text of exactly n bytes.
std::string arrayOfSize(std::size_t n) {
    // The brackets and quotes take 4 bytes, so n must be at least 4; n - 4 is unsigned and would
    // wrap below that.
    return "[\"" + std::string(n - 4, 'x') + "\"]";
}

}  // namespace

TEST(DirstateApi, FirstGoodAnswerWinsAfterEveryKindOfBadOne) {
    // The limit is 8 * 1024 * 1024 bytes, and a body of exactly that size is still accepted.
    const std::string atLimit = arrayOfSize(8388608);
    FakeMirrors mirrors({
        httpResponse(404, "application/json", "[]"),
        jsonAnswer(arrayOfSize(8388609)),  // one byte over the limit
        "",                                // closes without an answer
        jsonAnswer(atLimit),
    });
    TestServices world{{.mirrors = mirrors.bases()}};
    auto r = api(world.services, tw::Context(), "/json/url/x?y=1");
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->size(), 8388608u);
    EXPECT_EQ(*r, atLimit);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(mirrors[i].targets(), std::vector<std::string>{"/json/url/x?y=1"}) << i;
}

TEST(DirstateApi, AnswerBytesAreReturnedUnchanged) {
    // The odd spacing and the repeated key would not survive parsing and writing the JSON again.
    const std::string body = "\n  [ {\"a\" : 1 , \"a\":2} ]\r\n";
    FakeMirrors mirrors({jsonAnswer(body), jsonAnswer("[]"), jsonAnswer("[]"), jsonAnswer("[]")});
    TestServices world{{.mirrors = mirrors.bases()}};
    auto r = api(world.services, tw::Context(), "/json/stations/search?limit=1");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, body);
    EXPECT_EQ(mirrors.connections(), 1);
}

TEST(DirstateApi, LastMirrorsErrorIsReported) {
    struct Case {
        std::vector<std::string> answers;
        std::string error;
    };
    // A 200 answer with the wrong type or cut-off JSON counts as a failure too, and is reported by
    // its status, hence "Directory response 200".
    const Case cases[] = {
        {{jsonAnswer("[]x"), downAnswer(), httpResponse(200, "text/html", "<p>"),
          httpResponse(503, "application/json", "[]")},
         "Directory response 503"},
        {{downAnswer(), downAnswer(), downAnswer(), httpResponse(200, "text/html", "<html>")},
         "Directory response 200"},
        {{downAnswer(), downAnswer(), downAnswer(), jsonAnswer("{\"a\":")},
         "Directory response 200"},
    };
    for (const auto& c : cases) {
        FakeMirrors mirrors(c.answers);
        TestServices world{{.mirrors = mirrors.bases()}};
        auto r = api(world.services, tw::Context(), "/json/url/1");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, c.error);
        EXPECT_EQ(mirrors.connections(), 4);
    }
}

TEST(DirstateApi, CancelledContextTriesNoMirror) {
    FakeMirrors mirrors(std::vector<std::string>(4, jsonAnswer("[]")));
    TestServices world{{.mirrors = mirrors.bases()}};
    tw::Context ctx;
    // Cancelled before the call, so the error must be the cancellation and not a mirror's.
    ctx.cancel();
    auto r = api(world.services, ctx, "/json/url/1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, tw::net::kCancelled);
    EXPECT_EQ(mirrors.connections(), 0);
}
