/*
 * Drives the /state route over real HTTP on loopback and checks both the answers and the file
 * behind them. A POST is stored byte for byte in state.json, a GET returns those bytes, and a
 * refused or failed save must change nothing. gtest builds the fixture anew for every test, so no
 * document carries over from one to the next. The last two tests start a second server with its
 * own body timeout over the same services, so both servers work on one stored document.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <string>

#include "player/state_route.hpp"
#include "player_route_server.hpp"
#include "support/http_client.hpp"

namespace fs = std::filesystem;
using namespace tw::test;

namespace {

class DirstateState : public ::testing::Test {
  protected:
    // Declaration order matters: dir refers into world, server runs on its services and file is
    // built from dir. Destruction goes the other way, so the server is gone before the services it
    // uses.
    TestServices world;
    const TempDir& dir = world.data;
    RouteServer server{world.services};
    fs::path file = dir.path() / "state.json";

    HttpResponse get() { return httpRequest(server.port(), "GET", "/state", "127.0.0.1"); }
    HttpResponse post(const std::string& body) {
        return httpRequest(server.port(), "POST", "/state", "127.0.0.1",
                           "Content-Type: application/json\r\n", body);
    }
    bool anySaveFile() const {
        // Looks only at the top level of the data directory. rfind with position 0 can match only
        // at the start of the name, so it is a prefix test.
        for (auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(".save-", 0) == 0) return true;
        return false;
    }
};

// A JSON object of exactly n bytes.
std::string objectOfSize(std::size_t n) {
    std::string head = "{\"pad\":\"";
    std::string tail = "\"}";
    // The fixed parts take 8 + 2 = 10 bytes, so n = 8388608 gives 8388598 filler letters. n must
    // be at least 10, or the unsigned subtraction wraps round.
    return head + std::string(n - head.size() - tail.size(), 'x') + tail;
}

void expectPlainError(const HttpResponse& r, int status, const std::string& message) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r.body, message + "\n");
}

}  // namespace

TEST_F(DirstateState, EmptyLibraryBeforeFirstSaveAndAfterEmptyObject) {
    auto r = get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, "{}");
    // A read alone must not create the file; once "{}" is saved the answer looks the same, and
    // only the disk shows the difference.
    EXPECT_FALSE(fs::exists(file));

    EXPECT_EQ(post("{}").status, 204);
    EXPECT_EQ(get().body, "{}");
    EXPECT_EQ(readFile(file), "{}");
}

TEST_F(DirstateState, StoresBytesExactlyAsSent) {
    // Repeated names, odd white space, key order and escapes all survive.
    const std::string doc =
        "\r\n {  \"volume\" :0.5,\n\t\"favorites\":[ ],\"volume\":  0.75 ,"
        "\"z\":\"\\u00e9\\n\",\"a\":{\"a\":1,\"a\":2}}\n\n";
    auto saved = post(doc);
    EXPECT_EQ(saved.status, 204);
    EXPECT_EQ(saved.body, "");
    auto r = get();
    EXPECT_EQ(r.status, 200);
    // Parsing and writing the document out again would lose the outer white space, so equality
    // here means the raw bytes were kept.
    EXPECT_EQ(r.body, doc);
    EXPECT_EQ(readFile(file), doc);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DirstateState, RefusedDocumentsLeaveTheStoredOneUnchanged) {
    const std::string stored = "{\"favorites\":[1]}";
    ASSERT_EQ(post(stored).status, 204);
    // Three kinds are refused: valid JSON that is not an object, an object with more text after
    // it, and text that is no complete JSON.
    const std::string refused[] = {
        "null",
        "[]",
        "[{}]",
        "5",
        "true",
        "\"{}\"",
        "{} x",
        "{}{}",
        "{\"a\":",
        "<html></html>",
        // Empty body.
        "",
    };
    for (const auto& body : refused) {
        SCOPED_TRACE(body);
        expectPlainError(post(body), 400, "Invalid data");
        EXPECT_EQ(get().body, stored);
    }
}

TEST_F(DirstateState, SizeLimitIsExactlyEightMebibytes) {
    const std::string atLimit = objectOfSize(8388608);
    ASSERT_EQ(atLimit.size(), 8388608u);
    EXPECT_EQ(post(atLimit).status, 204);
    EXPECT_EQ(get().body, atLimit);

    expectPlainError(post(objectOfSize(8388609)), 400, "Invalid data");
    EXPECT_EQ(get().body, atLimit);
}

TEST_F(DirstateState, OtherMethodsAre405WithNoBody) {
    ASSERT_EQ(post("{\"keep\":1}").status, 204);
    // Method names are case-sensitive in HTTP, so "get" and "Post" count as other methods too.
    const char* methods[] = {"HEAD", "PUT", "DELETE", "PATCH", "OPTIONS", "get", "Post"};
    for (const char* m : methods) {
        SCOPED_TRACE(m);
        // Each method except HEAD carries a valid document, so one mistaken for a save would show
        // up in the file.
        std::string body = std::string(m) == "HEAD" ? "" : "{\"x\":2}";
        auto r = httpRequest(server.port(), m, "/state", "127.0.0.1", "", body);
        EXPECT_EQ(r.status, 405);
        EXPECT_EQ(r.body, "");
        EXPECT_FALSE(r.has("Allow"));
    }
    EXPECT_EQ(readFile(file), "{\"keep\":1}");
}

TEST_F(DirstateState, DamagedFileReadsAsEmptyUntilNextSave) {
    // Written past the route, since a POST of this text would be refused.
    writeFile(file, "{\"favorites\":[1,2");
    auto r = get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{}");
    EXPECT_EQ(post("{\"favorites\":[]}").status, 204);
    EXPECT_EQ(readFile(file), "{\"favorites\":[]}");
}

TEST_F(DirstateState, FailedSaveAnswers500AndLeavesNoTemporaryFile) {
    // A non-empty directory in place of the file: the rename fails, even for root.
    writeFile(file / "keep", "kept");
    // The document itself is valid, so 500 marks a storage failure as distinct from the 400 for
    // bad data.
    expectPlainError(post("{\"a\":1}"), 500, "Save failed");
    EXPECT_FALSE(anySaveFile());
    EXPECT_EQ(readFile(file / "keep"), "kept");
    EXPECT_EQ(get().body, "{}");
}

// A save whose body stops coming is refused once the wait for more has run
// out, and the library is free again for everyone else.
TEST_F(DirstateState, StalledSaveIsRefusedAndReleasesTheLibrary) {
    using namespace std::chrono_literals;
    tw::http::ServerOptions o;
    o.bodyTimeout = 300ms;
    RouteServer quick{world.services, "", o};
    HttpConnection stalled(quick.port());
    // Promises 100 bytes but sends 5, which leaves the handler waiting for 95 that never come.
    stalled.send(
        "POST /state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: 100\r\n\r\n{\"a\":");
    // The future from std::async waits for its thread when destroyed. Being declared after the
    // server, it goes first, so the thread cannot outlive the server it refers to.
    auto reader = std::async(std::launch::async, [&] {
        return httpRequest(quick.port(), "GET", "/state", "127.0.0.1");
    });
    expectPlainError(stalled.read(), 400, "Invalid data");
    ASSERT_EQ(reader.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(reader.get().body, "{}");
    EXPECT_FALSE(anySaveFile());
}

// A save whose body is still arriving holds up no one: a read is answered
// meanwhile, and the save, once its body is whole, is stored.
TEST_F(DirstateState, AReadIsAnsweredWhileASaveIsStillArriving) {
    using namespace std::chrono_literals;
    ASSERT_EQ(post("{\"before\":1}").status, 204);
    tw::http::ServerOptions o;
    o.bodyTimeout = 600s;  // far beyond the wait below: only the lock could hold the read
    RouteServer patient{world.services, "", o};
    HttpConnection arriving(patient.port());
    const std::string doc = "{\"after\":2}";
    // The interim answer comes with the handler's first read of the body.
    arriving.send(
        "POST /state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Expect: 100-continue\r\nContent-Length: " +
        std::to_string(doc.size()) + "\r\n\r\n");
    // Waiting for the 100 makes sure the save is under way before the read starts; otherwise the
    // read could be answered first and prove nothing.
    ASSERT_EQ(arriving.readHeader().status, 100);
    arriving.send(doc.substr(0, 4));
    auto reader = std::async(std::launch::async, [&] {
        return httpRequest(patient.port(), "GET", "/state", "127.0.0.1");
    });
    bool answered = reader.wait_for(60s) == std::future_status::ready;
    // Not an ASSERT: the rest of the body must still be sent, or a read that is blocked by the
    // save could not finish.
    EXPECT_TRUE(answered) << "the read waited for the save's body";
    arriving.send(doc.substr(4));
    EXPECT_EQ(arriving.read().status, 204);
    // The old document, because the read was answered while 7 of the save's 11 bytes were still
    // unsent.
    EXPECT_EQ(reader.get().body, "{\"before\":1}");
    EXPECT_EQ(get().body, doc);
}
