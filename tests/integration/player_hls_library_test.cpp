/*
 * Checks how the player serves hls.min.js from its executable's folder: validators, conditional
 * requests, byte ranges, HEAD and failures to open the file. The HlsLibrary fixture writes a file
 * with known bytes and a known modification time, and its tests compare answers with those.
 * Several tests send more than one request on a single connection, so stray body bytes would spoil
 * the next answer. The HlsLibraryOpen tests start without that file and set up their own failure.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "http/http_date.hpp"
#include "player_static_fixture.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;

namespace tw::test {
namespace {

// Larger than a read chunk, so ranges and whole answers cross chunk borders.
std::string libraryBytes() {
    // A fixed seed gives the same bytes on every run, and their irregular order exposes a range
    // served from the wrong offset. The upper bits are used because the low bits of such a
    // generator repeat quickly. The characters run from '!' to 'z', so the content holds no line
    // breaks.
    std::string s;
    s.reserve(200'000);
    unsigned x = 12345;
    while (s.size() < 200'000) {
        x = x * 1103515245 + 12345;
        s.push_back(char('!' + (x >> 16) % 90));
    }
    return s;
}

// This and the text below name the same second and must be changed together.
const sys_seconds kModified = sys_days{2026y / March / 14} + 15h + 9min + 26s;
const char* kModifiedText = "Sat, 14 Mar 2026 15:09:26 GMT";

// The order of the members matters: size is computed from content. The player is already running
// when SetUp writes the file, which works because the file is read for each request.
class HlsLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        // Written first, because writing would replace the modification time set next.
        writeFile(file(), content);
        // A fraction of a second that Last-Modified and the comparisons drop.
        std::filesystem::last_write_time(file(),
                                         std::chrono::file_clock::from_sys(kModified + 700ms));
    }
    std::filesystem::path file() const { return player.exeDir() / "hls.min.js"; }

    StaticPlayer player;
    const std::string content = libraryBytes();
    const std::string size = std::to_string(content.size());
};

TEST_F(HlsLibrary, ServesTheFileWithValidatorsAndTheSecurityHeaders) {
    auto r = player.call("GET", "hls.min.js");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "application/javascript");
    EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(r.header("Content-Length"), size);
    EXPECT_EQ(r.header("Last-Modified"), kModifiedText);
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(r.has("ETag"));
    // Compared with == inside EXPECT_TRUE so that a failure does not print 200,000 bytes.
    EXPECT_TRUE(r.body == content);
}

TEST_F(HlsLibrary, RepeatedIfModifiedSinceGetsNotModified) {
    auto first = player.call("GET", "hls.min.js");
    ASSERT_EQ(first.status, 200);
    for (const char* method : {"GET", "HEAD"}) {
        HttpConnection c(player.port());
        // The file's time is 700 ms later than the value sent back here. Compared without dropping
        // the fraction, the file would look modified and be sent again with 200.
        c.send(player.request(method, "hls.min.js",
                              "If-Modified-Since: " + first.header("Last-Modified") + "\r\n"));
        auto again = c.read(true);
        EXPECT_EQ(again.status, 304) << method;
        EXPECT_EQ(again.body, "") << method;
        EXPECT_FALSE(again.has("Content-Type")) << method;
        EXPECT_EQ(again.header("Last-Modified"), kModifiedText) << method;
        // Nothing else followed the 304 on the connection: the next answer parses.
        c.send(player.request("GET", "brand"));
        EXPECT_EQ(c.read().status, 404) << method;
    }
}

TEST_F(HlsLibrary, ConditionalHeadersDecideTheStatus) {
    struct Case {
        const char* method;
        std::string headers;
        int status;
    };
    // The file carries no ETag, so a named tag can never match: If-Match fails with 412 and
    // If-None-Match lets the request through. The star stands for any existing file, which gives
    // 304 for GET but 412 for POST. If-Modified-Since has no effect on a POST. The dates lie one
    // second either side of the file's time, where the outcome flips.
    const Case cases[] = {
        {"GET", "If-Modified-Since: Sat, 14 Mar 2026 15:09:25 GMT\r\n", 200},
        {"GET", "If-Modified-Since: Sat, 14 Mar 2026 15:09:27 GMT\r\n", 304},
        {"POST", std::string("If-Modified-Since: ") + kModifiedText + "\r\n", 200},
        {"GET", std::string("If-Unmodified-Since: ") + kModifiedText + "\r\n", 200},
        {"GET", "If-Unmodified-Since: Sat, 14 Mar 2026 15:09:25 GMT\r\n", 412},
        {"GET", "If-Match: \"abc\"\r\n", 412},
        {"GET", "If-Match: *\r\n", 200},
        {"GET", "If-None-Match: *\r\n", 304},
        {"POST", "If-None-Match: *\r\n", 412},
        {"GET", "If-None-Match: \"abc\"\r\n", 200},
    };
    for (const auto& c : cases) {
        auto r = player.call(c.method, "hls.min.js", c.headers);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.headers;
        if (c.status == 200) {
            EXPECT_TRUE(r.body == content) << c.headers;
        }
        if (c.status == 412) {
            expectPlainError(r, 412, "412 Precondition Failed");
        }
    }
}

TEST_F(HlsLibrary, SingleRangesGetPartialContent) {
    struct Case {
        std::string headers;
        std::size_t start, length;
    };
    // Both ends of a range are included, so 60000-140000 is 140000 - 60000 + 1 = 80001 bytes. A
    // leading minus counts from the end: -5 gives bytes 199995 to 199999. The If-Range date equals
    // the file's, so that range still holds.
    const Case cases[] = {
        {"Range: bytes=0-9\r\n", 0, 10},
        {"Range: bytes=-5\r\n", content.size() - 5, 5},
        {"Range: bytes=1000-\r\n", 1000, content.size() - 1000},
        {"Range: bytes=60000-140000\r\n", 60000, 80001},
        {std::string("Range: bytes=10-19\r\nIf-Range: ") + kModifiedText + "\r\n", 10, 10},
    };
    for (const auto& c : cases) {
        auto r = player.call("GET", "hls.min.js", c.headers);
        EXPECT_EQ(r.status, 206) << c.headers;
        // The last position is start + length - 1, so the first case expects "bytes 0-9/200000".
        EXPECT_EQ(r.header("Content-Range"), "bytes " + std::to_string(c.start) + "-" +
                                                 std::to_string(c.start + c.length - 1) + "/" +
                                                 size)
            << c.headers;
        EXPECT_EQ(r.header("Content-Length"), std::to_string(c.length)) << c.headers;
        EXPECT_EQ(r.header("Content-Type"), "application/javascript");
        EXPECT_TRUE(r.body == content.substr(c.start, c.length)) << c.headers;
    }
    // A stale If-Range turns the range request into the whole file.
    auto stale = player.call("GET", "hls.min.js",
                             "Range: bytes=0-9\r\nIf-Range: Sat, 14 Mar 2026 15:09:25 GMT\r\n");
    EXPECT_EQ(stale.status, 200);
    EXPECT_FALSE(stale.has("Content-Range"));
    EXPECT_TRUE(stale.body == content);
}

TEST_F(HlsLibrary, TwoRangesComeAsMultipartByteranges) {
    auto r = player.call("GET", "hls.min.js", "Range: bytes=0-4,100000-100009\r\n");
    ASSERT_EQ(r.status, 206);
    EXPECT_FALSE(r.has("Content-Range"));
    std::string type = r.header("Content-Type");
    const std::string prefix = "multipart/byteranges; boundary=";
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    std::string boundary = type.substr(prefix.size());
    EXPECT_GE(boundary.size(), 30u);
    // The whole body is spelled out because the boundary is the only part that varies, and it is
    // taken from the answer's own header. Each part states its own range and type, which is why
    // the answer itself has no Content-Range. The parts hold 5 and 10 bytes of content.
    std::string want = "--" + boundary + "\r\nContent-Range: bytes 0-4/" + size +
                       "\r\nContent-Type: application/javascript\r\n\r\n" + content.substr(0, 5) +
                       "\r\n--" + boundary + "\r\nContent-Range: bytes 100000-100009/" + size +
                       "\r\nContent-Type: application/javascript\r\n\r\n" +
                       content.substr(100000, 10) + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(r.body, want);
    EXPECT_EQ(r.header("Content-Length"), std::to_string(want.size()));
    // A fresh boundary for every answer.
    auto again = player.call("GET", "hls.min.js", "Range: bytes=0-4,100000-100009\r\n");
    EXPECT_NE(again.header("Content-Type"), type);
}

TEST_F(HlsLibrary, UnsatisfiableAndMalformedRanges) {
    auto beyond = player.call("GET", "hls.min.js", "Range: bytes=" + size + "-\r\n");
    expectPlainError(beyond, 416, "invalid range: failed to overlap");
    EXPECT_EQ(beyond.header("Content-Range"), "bytes */" + size);

    auto malformed = player.call("GET", "hls.min.js", "Range: bytes=9-1\r\n");
    expectPlainError(malformed, 416, "invalid range");
    EXPECT_FALSE(malformed.has("Content-Range"));

    // Ranges adding up to more than the file are answered with the whole file.
    auto greedy = player.call("GET", "hls.min.js", "Range: bytes=0-,0-,0-\r\n");
    EXPECT_EQ(greedy.status, 200);
    EXPECT_TRUE(greedy.body == content);
}

TEST_F(HlsLibrary, HeadSendsTheHeadersOnly) {
    HttpConnection c(player.port());
    c.send(player.request("HEAD", "hls.min.js"));
    auto head = c.read(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), size);
    EXPECT_EQ(head.header("Last-Modified"), kModifiedText);
    EXPECT_EQ(head.body, "");
    c.send(player.request("HEAD", "hls.min.js", "Range: bytes=0-9\r\n"));
    auto partial = c.read(true);
    EXPECT_EQ(partial.status, 206);
    // The length is that of the body a GET with this range would bring, though none is sent.
    EXPECT_EQ(partial.header("Content-Length"), "10");
    // No body bytes were left on the connection by either answer.
    c.send(player.request("GET", "hls.min.js", "Range: bytes=0-2\r\n"));
    auto next = c.read();
    EXPECT_EQ(next.status, 206);
    EXPECT_EQ(next.body, content.substr(0, 3));
}

TEST_F(HlsLibrary, ReadAtRequestTime) {
    // Replaces the file while the player runs; a copy or a length kept from startup would show in
    // the 11-byte answer.
    writeFile(file(), "replaced();");
    auto r = player.call("GET", "hls.min.js");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "replaced();");
    EXPECT_EQ(r.header("Content-Length"), "11");
}

TEST(HlsLibraryOpen, FailuresGetTheirFixedAnswers) {
    StaticPlayer missing;
    expectPlainError(missing.call("GET", "hls.min.js"), 404, "404 page not found");

    StaticPlayer folder;
    // A folder of that name opens differently from a missing file but must give the same 404.
    std::filesystem::create_directory(folder.exeDir() / "hls.min.js");
    expectPlainError(folder.call("GET", "hls.min.js"), 404, "404 page not found");

    // Any other failure, here a file where the folder should be.
    TempDir t;
    writeFile(t.path() / "not-a-folder", "x");
    // The path runs through an ordinary file, so opening it fails with "not a directory" rather
    // than "not found", and that falls to the general 500.
    StaticPlayer broken(t.path() / "not-a-folder");
    expectPlainError(broken.call("GET", "hls.min.js"), 500, "500 Internal Server Error");
}

TEST(HlsLibraryOpen, UnreadableFileIsForbidden) {
    StaticPlayer p;
    writeFile(p.exeDir() / "hls.min.js", "x");
    std::filesystem::permissions(p.exeDir() / "hls.min.js", std::filesystem::perms::none);
    // Root reads every file, so the request is served under an ordinary user
    // id for a moment (the id changes for every thread of the process).
    bool dropped = false;
    if (::geteuid() == 0) {
        // Only the effective id changes; the process can return to root because its real or saved
        // id still allows it.
        if (::seteuid(65534) != 0) GTEST_SKIP() << "cannot change the user id";
        dropped = true;
    }
    auto r = p.call("GET", "hls.min.js");
    // Root is restored before the answer is checked, so a failed check cannot leave the rest of
    // the run under the other id.
    if (dropped) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    expectPlainError(r, 403, "403 Forbidden");
}

}  // namespace
}  // namespace tw::test
