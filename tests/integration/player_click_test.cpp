/*
 * Drives the /click route over HTTP with four scripted mirrors behind it. The answer is an empty
 * 204 whatever happens, so the tests look at what the mirrors received to tell a forwarded id from
 * a dropped one. Each test builds a Rig, sends its clicks, then reads the recorded targets or the
 * connection count.
 */
#include <gtest/gtest.h>

#include <string>

#include "player_directory_harness.hpp"
#include "support/http_client.hpp"

using namespace tw::test;

namespace {

// Members are built in this order because each needs the one before: world takes the mirrors'
// addresses, and server takes world's services.
struct Rig {
    FakeMirrors mirrors;
    TestServices world{{.mirrors = mirrors.bases()}};
    RouteServer server{world.services};
    explicit Rig(const std::vector<std::string>& answers) : mirrors(answers) {}

    HttpResponse click(const std::string& rawQuery, const std::string& method = "GET") {
        return httpRequest(server.port(), method, "/click?" + rawQuery, "127.0.0.1");
    }
};

const std::string kUuid = "96062a7b-0601-11e8-ae97-52543be04c81";

}  // namespace

TEST(DirstateClick, ValidIdIsForwardedBeforeTheAnswer) {
    // Both spellings count as valid, and the id is forwarded in the case it came in.
    const std::string ids[] = {kUuid, "96062A7B-0601-11E8-AE97-52543BE04C81"};
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        Rig rig(
            {jsonAnswer("{\"ok\":true}"), jsonAnswer("{}"), jsonAnswer("{}"), jsonAnswer("{}")});
        auto r = rig.click("id=" + id);
        EXPECT_EQ(r.status, 204);
        EXPECT_EQ(r.body, "");
        // Recorded before the mirror answered, so already there when 204 arrives.
        EXPECT_EQ(rig.mirrors[0].targets(), std::vector<std::string>{"/json/url/" + id});
        EXPECT_EQ(rig.mirrors.connections(), 1);
    }
}

TEST(DirstateClick, MalformedIdIsNotForwarded) {
    const std::string queries[] = {
        "id=" + kUuid.substr(1),        // 35 characters
        "id=" + kUuid + "0",            // 37 characters
        "id=" + kUuid.substr(1) + "g",  // a letter outside hex
        "id=" + kUuid.substr(0, 35) + "%2F",
        "id=",
        "",
        "uuid=" + kUuid,
    };
    // One rig serves all the queries, so a single forwarded id would show in the final count.
    Rig rig(std::vector<std::string>(4, jsonAnswer("{}")));
    for (const auto& q : queries) {
        SCOPED_TRACE(q);
        auto r = rig.click(q, "POST");
        EXPECT_EQ(r.status, 204);
        EXPECT_EQ(r.body, "");
    }
    EXPECT_EQ(rig.mirrors.connections(), 0);
}

TEST(DirstateClick, DirectoryFailureStillAnswers204) {
    Rig rig(std::vector<std::string>(4, downAnswer()));
    auto r = rig.click("id=" + kUuid);
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(r.body, "");
    // A failing mirror passes the click on to the next, so each of the four sees the same target
    // once.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(rig.mirrors[i].targets(), std::vector<std::string>{"/json/url/" + kUuid}) << i;
}
