/*
 * Serves files from a temporary directory through a real server and checks the content type,
 * conditional requests and byte ranges of the answers. Each test writes its files first and then
 * fetches them by name. The handler turns the request path into a file name and can set an entity
 * tag before the file is served, so one file can be tested with and without a tag.
 */
#include <gtest/gtest.h>

#include "http/server.hpp"
#include "http/static_file.hpp"
#include "support/http_client.hpp"
#include "support/temp_dir.hpp"

namespace tw::test {
namespace {

// serveFile on its own behind a bare server: the file is named by the path,
// and "etag" in the query sets an entity tag first.
class StaticServeFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen("127.0.0.1", 0).ok());
        server.start();
    }
    HttpResponse get(const std::string& name, const std::string& extra = "") {
        return httpRequest(server.port(), "GET", "/" + name, "x", extra);
    }

    // Declared before the server, so it is destroyed after it and the handler's directory outlives
    // the server.
    TempDir dir;
    http::Server server{[this](http::ResponseWriter& w, http::Request& r) {
        if (auto tag = r.query("etag"); !tag.empty()) w.header().set("ETag", tag);
        // The leading slash has to go: joining a directory with an absolute path would drop the
        // directory.
        http::serveFile(w, r, dir.path() / r.path.substr(1));
    }};
};

TEST_F(StaticServeFile, TypeComesFromTheExtensionWhenNoneIsSet) {
    // The file contents are the same each time, so only the name can decide. The extension's case
    // does not matter, and an unknown or missing extension falls back to octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"style.css", "text/css; charset=utf-8"},
        {"logo.PNG", "image/png"},
        {"blob.bin", "application/octet-stream"},
        {"noext", "application/octet-stream"},
    };
    for (auto [name, type] : cases) {
        writeFile(dir.path() / name, "data");
        auto r = get(name);
        EXPECT_EQ(r.status, 200) << name;
        EXPECT_EQ(r.header("Content-Type"), type) << name;
        EXPECT_EQ(r.body, "data") << name;
    }
}

TEST_F(StaticServeFile, EntityTagSetByTheCallerTakesPart) {
    writeFile(dir.path() / "a.txt", "0123456789");
    auto tagged = [&](const std::string& extra) {
        return httpRequest(server.port(), "GET", "/a.txt?etag=%22v1%22", "x", extra);
    };
    // If-None-Match compares weakly, so the W/ prefix does not stop the match.
    auto same = tagged("If-None-Match: W/\"v1\"\r\n");
    EXPECT_EQ(same.status, 304);
    EXPECT_EQ(same.header("ETag"), "\"v1\"");
    EXPECT_FALSE(same.has("Last-Modified"));  // the tag is the validator then
    EXPECT_EQ(tagged("If-None-Match: \"v2\"\r\n").status, 200);
    EXPECT_EQ(tagged("If-Match: \"v1\"\r\n").status, 200);
    EXPECT_EQ(tagged("If-Match: \"v2\"\r\n").status, 412);
    // Range ends are inclusive, so 2-3 yields two bytes. With a tag that does not match in
    // If-Range, the range is ignored and the whole file comes back with 200.
    auto ranged = tagged("Range: bytes=2-3\r\nIf-Range: \"v1\"\r\n");
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.body, "23");
    EXPECT_EQ(tagged("Range: bytes=2-3\r\nIf-Range: \"v2\"\r\n").status, 200);
}

TEST_F(StaticServeFile, EmptyFile) {
    writeFile(dir.path() / "empty.js", "");
    auto whole = get("empty.js");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("Content-Length"), "0");
    EXPECT_EQ(whole.body, "");
    // Even a range from 0 starts past the end of an empty file, so it cannot be satisfied.
    auto ranged = get("empty.js", "Range: bytes=0-\r\n");
    EXPECT_EQ(ranged.status, 416);
    EXPECT_EQ(ranged.header("Content-Range"), "bytes */0");
}

}  // namespace
}  // namespace tw::test
