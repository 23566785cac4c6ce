/*
 * Checks query string parsing and escaping, and the clean-up of request paths.
 */
#include <gtest/gtest.h>

#include "http/router.hpp"
#include "util/query.hpp"

namespace tw {

TEST(Query, ParsesFirstValuesAndDecodes) {
    struct Case {
        const char* raw;
        const char* key;
        std::optional<std::string> want;
    };
    // The first pair that decodes properly wins, so "x=%zz&x=ok" gives "ok". A key without "=" is
    // present with an empty value, which differs from an absent key.
    const Case cases[] = {
        {"a=1&a=2", "a", "1"},      {"name=hello+world%21", "name", "hello world!"},
        {"x=%zz&x=ok", "x", "ok"},  // a bad escape skips the pair
        {"x=1;y=2&x=3", "x", "3"},  // a semicolon spoils the pair
        {"flag", "flag", ""},       {"", "a", std::nullopt},
        {"b=1", "a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(queryFirst(c.raw, c.key), c.want) << c.raw;
}

TEST(Query, EscapesLikeFormEncoding) {
    // The é is two bytes in UTF-8, C3 A9, and each is escaped separately.
    EXPECT_EQ(queryEscape("a b&c=d/é~-_."), "a+b%26c%3Dd%2F%C3%A9~-_.");
}

TEST(CleanPath, CollapsesAndResolves) {
    // A trailing slash survives the clean-up, and ".." at the root stays there.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},
        {"//stations", "/stations"},
        {"/a/./b", "/a/b"},
        {"/a/../b", "/b"},
        {"/stations/", "/stations/"},
        {"/..", "/"},
        {"/a//b//", "/a/b/"},
        {"", "/"},
    };
    for (auto [in, want] : cases) EXPECT_EQ(http::cleanPath(in), want) << in;
}

}  // namespace tw
