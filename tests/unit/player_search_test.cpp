/*
 * Runs tables of raw query strings through searchPath and of candidate ids through stationId. The
 * search tests compare the whole returned path, so parameter order, escaping and fixed values are
 * checked together. Each expected path is kSearch plus a query built from kDefault, withName or
 * withOffset, or written out in full. Bad input is expected to fall back to the default rather
 * than to produce an error.
 */
#include <gtest/gtest.h>

#include <string>

#include "player/click_route.hpp"
#include "player/stations_route.hpp"

using tw::player::searchPath;

namespace {

const std::string kSearch = "/json/stations/search?";
// Parameters stand in alphabetical order, and the filters that are present are sorted in among
// them: codec lands before hidebroken, tag after reverse.
const std::string kDefault = "hidebroken=true&limit=100&offset=0&order=clickcount&reverse=true";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The name sorts between limit and offset. The text goes in unchanged, so the caller passes it in
// the encoded form expected on output.
std::string withName(const std::string& encodedName) {
    return "hidebroken=true&limit=100&name=" + encodedName +
           "&offset=0&order=clickcount&reverse=true";
}

}  // namespace

TEST(DirstateSearchPath, DefaultsAndOffsets) {
    struct Case {
        std::string rawQuery;
        std::string query;
    };
    auto withOffset = [](const std::string& o) {
        return "hidebroken=true&limit=100&offset=" + o + "&order=clickcount&reverse=true";
    };
    // An offset counts only as plain digits up to 100000; signs, trailing letters and overflowing
    // numbers leave it at 0. The number is written out afresh, so 0100 becomes 100, and the first
    // of two offsets wins. The caller can't change limit, order, reverse or hidebroken.
    const Case cases[] = {
        {"", kDefault},
        {"limit=5&order=votes&reverse=false&hidebroken=false", kDefault},
        {"unknown=1&offset=", kDefault},
        {"offset=-5", kDefault},
        {"offset=abc", kDefault},
        {"offset=100001", kDefault},
        {"offset=99999999999999999999999", kDefault},
        {"offset=12x", kDefault},
        {"offset=+", kDefault},
        {"offset=100000", withOffset("100000")},
        {"offset=200", withOffset("200")},
        {"offset=0100", withOffset("100")},
        {"offset=300&offset=5", withOffset("300")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rawQuery);
        EXPECT_EQ(searchPath(c.rawQuery), kSearch + c.query);
    }
}

TEST(DirstateSearchPath, FiltersByteLimitsAndEncoding) {
    struct Case {
        std::string rawQuery;
        std::string query;
    };
    // The limit is 159 bytes after decoding, not characters or escaped text: 80 of these make 160
    // bytes and drop the name, while 79 plus one "a" make 159 and pass. A value that is too long
    // is dropped whole, not cut.
    const std::string e9 = "%C3%A9";  // "é", two bytes
    const Case cases[] = {
        {"name=" + repeat("a", 159), withName(repeat("a", 159))},
        {"name=" + repeat("a", 160), kDefault},
        {"name=" + repeat(e9, 80), kDefault},
        {"name=" + repeat(e9, 79) + "a", withName(repeat(e9, 79) + "a")},
        {"name=", kDefault},
        {"name=a", withName("a")},
        {"name=first&name=second", withName("first")},
        {"name=rock+%26+roll%2F~x*", withName("rock+%26+roll%2F~x%2A")},
        {"name=%E2%82%AC+Jazz", withName("%E2%82%AC+Jazz")},
        {"codec=MP3&language=german&tag=jazz&countrycode=DE&name=Jazz+FM&offset=100",
         "codec=MP3&countrycode=DE&hidebroken=true&language=german&limit=100&name=Jazz+FM"
         "&offset=100&order=clickcount&reverse=true&tag=jazz"},
        {"tag=" + repeat("t", 160) + "&codec=AAC", "codec=AAC&" + kDefault},
    };
    for (const auto& c : cases) {
        // Cuts the label, since some queries run to hundreds of characters.
        SCOPED_TRACE(c.rawQuery.substr(0, 60));
        EXPECT_EQ(searchPath(c.rawQuery), kSearch + c.query);
    }
}

TEST(DirstateClick, StationIdPattern) {
    struct Case {
        std::string id;
        bool ok;
    };
    // The rule is 36 characters, each a hex digit of either case or a hyphen. Hyphen positions are
    // not checked, which is why 36 hyphens pass.
    const Case cases[] = {
        {"96062a7b-0601-11e8-ae97-52543be04c81", true},
        {"96062A7B-0601-11E8-AE97-52543BE04C81", true},
        {"------------------------------------", true},
        {"96062a7b-0601-11e8-ae97-52543be04c8", false},    // 35
        {"96062a7b-0601-11e8-ae97-52543be04c811", false},  // 37
        {"96062a7b-0601-11e8-ae97-52543be04c8g", false},
        {"96062a7b-0601-11e8-ae97-52543be04c8 ", false},
        {"96062a7b/0601-11e8-ae97-52543be04c81", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(tw::player::stationId(c.id), c.ok);
    }
}
