/*
 * Passes stream metadata blocks to trackTitle and titles to titleJson, comparing exact bytes. The
 * first takes the title out of a block and turns it into trimmed UTF-8, with an optional
 * TitleCharset deciding how bytes are read. The second wraps a title as one line of JSON. The
 * expected values are spelled as byte escapes, so they don't depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include "player/metadata_route.hpp"
#include "player/now_playing.hpp"

namespace tw::player {

using namespace std::string_literals;

// Two results must stay apart: nullopt means the block holds no usable title, an empty string
// means the title is there but blank. A title with a line break is passed over and the search goes
// on, so a second StreamTitle can still supply the answer.
TEST(TrackTitle, ExtractsTitles) {
    struct Case {
        std::string block;
        std::optional<std::string> want;
    };
    // The s suffix keeps the zero bytes; a plain literal would end at the first one and the padded
    // cases would test nothing.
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

// The first member of TitleCharset is the fixed charset, the second the guess. Order of choice:
// the fixed one, then valid UTF-8, then the guess, then Latin-1.
TEST(TrackTitle, ReadsLegacyTitlesAsTheStationSays) {
    const auto* cp1251 = platform::charsetNamed("windows-1251");
    const auto* cp1255 = platform::charsetNamed("windows-1255");
    // Six Cyrillic letters, twelve bytes in UTF-8; the first case holds the same word as six
    // Windows-1251 bytes.
    const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    struct Case {
        std::string block;
        TitleCharset charset;
        std::string want;
    };
    const Case cases[] = {
        // Not UTF-8: the guess reads it.
        {"StreamTitle='\xCF\xF0\xE8\xE2\xE5\xF2';", {nullptr, cp1251}, privet},
        // Valid UTF-8 wins over the guess.
        {"StreamTitle='" + privet + "';", {nullptr, cp1251}, privet},
        // A fixed charset is used even where the bytes happen to be UTF-8:
        // 0xD0 0x9F in Windows-1251 is "Рџ".
        {"StreamTitle='\xD0\x9F';", {cp1251, nullptr}, "\xD0\xA0\xD1\x9F"},
        {"StreamTitle='\xF9\xEC\xE5\xED 2024';",
         {cp1255, cp1251},
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 2024"},
        // Nothing said: Latin-1, as ever.
        {"StreamTitle='\xCF\xF0';", {}, "\xC3\x8F\xC3\xB0"},
    };
    for (const auto& c : cases) EXPECT_EQ(trackTitle(c.block, c.charset), c.want) << c.block;
}

// Padding after the closing quote is ignored, but a zero byte between the quotes belongs to the
// title and must not cut it short.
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
