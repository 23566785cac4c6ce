/*
 * Asks a running player over HTTP for its brand image, its page and its script, and checks status,
 * body and headers. Brand tests first write candidate files into the executable's folder or the
 * data directory, then request "brand", so the answer shows which file won. Each test starts its
 * own player, which keeps one test's files out of another's lookup. The page tests compare with
 * the content built into the web module instead.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "player_static_fixture.hpp"
#include "web/web.hpp"

namespace tw::test {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png-body";

// Folder order outweighs name order, and an unusable candidate passes the search on to the next.
// With brand.jpg and brand.png side by side the png wins, so the order of names is not
// alphabetical.
TEST(StaticBrand, ServesTheFirstUsableCandidate) {
    struct File {
        bool exeFolder;
        const char* name;
        std::string bytes;  // "" writes an empty file; "<dir>" makes a folder
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        std::string body;
        const char* type;
    };
    const Case cases[] = {
        {"empty ico skipped, png from the data directory",
         {{true, "brand.ico", ""}, {false, "brand.png", kPng}},
         kPng,
         "image/png"},
        {"executable folder before data directory",
         {{true, "brand.svg", "<svg/>"}, {false, "brand.ico", "ico"}},
         "<svg/>",
         "image/svg+xml"},
        {"name order within a folder",
         {{true, "brand.jpg", "jpg"}, {true, "brand.png", kPng}},
         kPng,
         "image/png"},
        {"jpeg", {{false, "brand.jpg", "jpg"}}, "jpg", "image/jpeg"},
        {"unreadable folder in a file's place skipped",
         {{true, "brand.ico", "<dir>"}, {true, "brand.svg", "<svg/>"}},
         "<svg/>",
         "image/svg+xml"},
    };
    for (const auto& c : cases) {
        // A new player for each case, or files left by an earlier one could win.
        StaticPlayer p;
        for (const auto& f : c.files) {
            auto path = (f.exeFolder ? p.exeDir() : p.dataDir()) / f.name;
            if (f.bytes == "<dir>")
                std::filesystem::create_directory(path);
            else
                writeFile(path, f.bytes);
        }
        auto r = p.call("GET", "brand");
        EXPECT_EQ(r.status, 200) << c.what;
        EXPECT_EQ(r.body, c.body) << c.what;
        EXPECT_EQ(r.header("Content-Type"), c.type) << c.what;
        EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.what;
    }
}

TEST(StaticBrand, IcoGoesOutWithAnEmptyContentType) {
    StaticPlayer p;
    // The length is given because the bytes start with a NUL, at which a plain literal would end:
    // 4 header bytes and "icon" make 8.
    const std::string ico("\x00\x00\x01\x00icon", 8);
    writeFile(p.exeDir() / "brand.ico", ico);
    auto r = p.call("GET", "brand");
    EXPECT_EQ(r.status, 200);
    // Tells a header sent with an empty value from one left out.
    EXPECT_TRUE(r.has("Content-Type"));
    EXPECT_EQ(r.header("Content-Type"), "");
    EXPECT_EQ(r.body, ico);
}

// The png has a candidate's name but no content; the gif has content but no candidate's name.
TEST(StaticBrand, NoCandidateIsNotFound) {
    StaticPlayer p;
    writeFile(p.exeDir() / "brand.png", "");
    writeFile(p.dataDir() / "brand.gif", "gif");
    expectPlainError(p.call("GET", "brand"), 404, "404 page not found");
}

TEST(StaticBrand, ReadAnewOnEveryRequest) {
    StaticPlayer p;
    writeFile(p.dataDir() / "brand.png", kPng);
    EXPECT_EQ(p.call("GET", "brand").body, kPng);
    // The executable's folder comes first, so this file must displace the png just served, which a
    // remembered answer would hide.
    writeFile(p.exeDir() / "brand.svg", "<svg/>");
    EXPECT_EQ(p.call("GET", "brand").body, "<svg/>");
    std::filesystem::remove(p.exeDir() / "brand.svg");
    std::filesystem::remove(p.dataDir() / "brand.png");
    EXPECT_EQ(p.call("GET", "brand").status, 404);
}

TEST(StaticPage, ServesOnlyThePageAndItsScript) {
    StaticPlayer p;
    struct Case {
        std::string route;
        std::string_view body;
        const char* type;
    };
    const Case cases[] = {
        {"", web::indexHtml(), "text/html; charset=utf-8"},
        {"app.js", web::appJs(), "text/javascript; charset=utf-8"},
        {"app.js?x=1", web::appJs(), "text/javascript; charset=utf-8"},
    };
    for (const auto& c : cases) {
        auto r = p.call("GET", c.route);
        EXPECT_EQ(r.status, 200) << c.route;
        EXPECT_EQ(r.body, c.body) << c.route;
        EXPECT_EQ(r.header("Content-Type"), c.type) << c.route;
        EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body.size())) << c.route;
        EXPECT_FALSE(r.has("Transfer-Encoding")) << c.route;
        // Searching backwards from position 0 can match only there, so 0 means the policy starts
        // with this text.
        EXPECT_EQ(r.header("Content-Security-Policy").rfind("default-src 'self';", 0), 0u);
        for (const char* h : {"Last-Modified", "ETag", "Cache-Control", "Accept-Ranges"})
            EXPECT_FALSE(r.has(h)) << c.route << " " << h;
    }
    // HEAD tells the size and sends nothing more on the connection.
    HttpConnection c(p.port());
    c.send(p.request("HEAD", ""));
    auto head = c.read(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), std::to_string(web::indexHtml().size()));
    // Sent on the same connection: body bytes wrongly sent after the HEAD answer would be read as
    // the start of this one.
    c.send(p.request("GET", "app.js"));
    EXPECT_EQ(c.read().body, web::appJs());

    // Near misses of real routes: a trailing slash or the page's file name is not taken for the
    // route itself.
    for (const char* route : {"index.html", "stations/", "app.js/", "nothing", "brand/"})
        expectPlainError(p.call("GET", route), 404, "404 page not found");
}

}  // namespace
}  // namespace tw::test
