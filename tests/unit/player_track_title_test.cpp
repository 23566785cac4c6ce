#include <gtest/gtest.h>

#include "player/metadata_route.hpp"
#include "player/now_playing.hpp"

namespace tw::player {

using namespace std::string_literals;

TEST(TrackTitle, ExtractsTitles) {
    struct Case {
        std::string block;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"StreamTitle='Artist - Song';StreamUrl='';"s, "Artist - Song"},
        {"streamtitle='lower';"s, "lower"},
        {"STREAMTITLE='upper';"s, "upper"},
        {"StreamTitle='Caf\xE9';"s, "Caf\xC3\xA9"},  // ISO-8859-1 byte
        {"StreamTitle='Caf\xC3\xA9 \xE2\x99\xAB';"s, "Caf\xC3\xA9 \xE2\x99\xAB"},  // UTF-8 as is
        {"StreamTitle='Padded';\0\0\0\0\0\0\0\0\0\0"s, "Padded"},
        {"StreamTitle='Trailing NUL\0\0"s, std::nullopt},
        {"StreamTitle='   spaced   ';"s, "spaced"},
        {"StreamTitle='\xC2\xA0nbsp\xC2\x85';"s, "nbsp"},  // Unicode white space trimmed
        {"StreamTitle='    ';"s, ""},
        {"StreamTitle='';"s, ""},
        {"StreamTitle='broken\nline';"s, std::nullopt},
        {"StreamTitle='broken\nline';StreamTitle='second';"s, "second"},
        {"StreamTitle='a';b';"s, "a"},               // first quote-semicolon wins
        {"StreamTitle='it's here';"s, "it's here"},  // a lone quote is no end
        {"StreamUrl='x';"s, std::nullopt},
        {""s, std::nullopt},
        {"\0\0\0\0"s, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(trackTitle(c.block), c.want) << c.block;
}

TEST(TrackTitle, LeavesNulsInsideTheTitleAlone) {
    EXPECT_EQ(trackTitle("StreamTitle='a\0b';\0\0"s), "a\0b"s);
}

TEST(TitleJson, EscapesForHtmlAndIsCompact) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "{\"title\":\"\"}\n"},
        {"Rock & <Roll>", "{\"title\":\"Rock \\u0026 \\u003cRoll\\u003e\"}\n"},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "{\"title\":\"a\\u2028b\\u2029\"}\n"},
        {"quote \" back \\ tab \t", "{\"title\":\"quote \\\" back \\\\ tab \\t\"}\n"},
        {"\x01", "{\"title\":\"\\u0001\"}\n"},
        {"Caf\xC3\xA9", "{\"title\":\"Caf\xC3\xA9\"}\n"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(titleJson(in), want) << in;
}

}  // namespace tw::player
