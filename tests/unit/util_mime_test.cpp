/*
 * Covers how a static file gets its content type: taking the extension from a path, looking it up
 * in the built-in table, and deciding whether a type registered on the system may be used. An
 * unknown extension gives an empty type, while a refused registration gives an empty optional.
 */
#include <gtest/gtest.h>

#include "util/mime_ext.hpp"

namespace tw {

TEST(StaticMime, BuiltInTypesByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".PNG", "image/png"},  // extensions match without regard to case
        {".ico", ""},           // no built-in entry: an empty type
        {"", ""},
        {".unknown", ""},
    };
    for (auto [ext, want] : cases) EXPECT_EQ(typeByExtension(ext), want) << ext;
}

TEST(StaticMime, ExtensionOfLastPathElement) {
    // Only a dot in the last element counts, and both kinds of slash separate elements, so
    // "dir.d/file" and "C:\\tw.dir\\brand" have no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"brand.ico", ".ico"}, {"/opt/tw/hls.min.js", ".js"}, {"dir.d/file", ""},
        {"noext", ""},         {"C:\\tw.dir\\brand", ""},     {"archive.tar.gz", ".gz"},
    };
    for (auto [name, want] : cases) EXPECT_EQ(extensionOf(name), want) << name;
}

TEST(StaticMime, RegisteredTypesAreNormalised) {
    struct Case {
        const char* ext;
        const char* registered;
        std::optional<std::string> want;
    };
    // A text type without a charset gains utf-8, and one that names a charset keeps it. Plain text
    // is refused for .js, with or without a charset, but accepted for .txt.
    const Case cases[] = {
        {".ico", "image/x-icon", "image/x-icon"},
        {".css", "text/css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=iso-8859-1", "text/plain; charset=iso-8859-1"},
        {".js", "text/plain", std::nullopt},
        {".js", "text/plain; charset=utf-8", std::nullopt},
        {".js", "application/javascript", "application/javascript"},
        {".txt", "text/plain", "text/plain; charset=utf-8"},
        {".x", "  ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceptRegistered(c.ext, c.registered), c.want) << c.registered;
}

}  // namespace tw
