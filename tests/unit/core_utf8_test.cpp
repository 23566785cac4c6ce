/*
 * Tests UTF-8 decoding, validation and encoding in core/strings.hpp. The tables tie the decoder to
 * known bytes at the edges of each sequence length and to malformed input. The sweep at the end
 * then uses that decoder to check the encoder.
 */
#include <gtest/gtest.h>

#include "core/strings.hpp"

namespace tw {
namespace {

TEST(Utf8Sequence, DecodesWellFormedAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string in;
        std::size_t length;  // 0: refused
        char32_t cp;
    };
    // Several rows sit on either side of a limit: ED 9F BF is U+D7FF and accepted, while ED A0 80
    // would be U+D800, the first surrogate, and is refused.
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"ASCII, rest ignored", "a\xFF", 1, 'a'},
        {"NUL", std::string(1, '\0'), 1, 0},
        {"two bytes", "\xC3\xA9", 2, 0xE9},
        {"smallest two", "\xC2\x80", 2, 0x80},
        {"largest two", "\xDF\xBF", 2, 0x7FF},
        {"three bytes", "\xE2\x80\xA8x", 3, 0x2028},
        {"smallest three", "\xE0\xA0\x80", 3, 0x800},
        {"before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
        {"four bytes", "\xF0\x9F\x8E\xB5", 4, 0x1F3B5},
        {"largest", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"lone continuation", "\x80", 0, 0},
        {"overlong two (C0)", "\xC0\xAF", 0, 0},
        {"overlong two (C1)", "\xC1\xBF", 0, 0},
        {"overlong three", "\xE0\x9F\xBF", 0, 0},
        {"overlong four", "\xF0\x8F\xBF\xBF", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"lead F5", "\xF5\x80\x80\x80", 0, 0},
        {"lead FF", "\xFF", 0, 0},
        {"cut short", "\xE2\x80", 0, 0},
        {"ASCII where a continuation belongs", "\xC3(", 0, 0},
    };
    for (const auto& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(utf8Sequence(c.in, cp), c.length) << c.name;
        // For refused input the test makes no demand on what cp holds.
        if (c.length) {
            EXPECT_EQ(cp, c.cp) << c.name;
        }
    }
}

TEST(ValidUtf8, WholeTextOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga \xF0\x9F\x8E\xB5", true},
        {"Bj\xF6rk", false},          // Latin-1
        {"end cut \xC3", false},      // last sequence incomplete
        {"\xED\xBF\xBF tail", false}  // surrogate at the start
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(validUtf8(text), valid) << text;
}

// Every code point that is not a surrogate encodes to a sequence that
// decodes back to it, with the shortest length.
TEST(AppendUtf8, RoundTripsEveryScalarValue) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // The decoder refuses surrogates, so they could not come back.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string bytes;
        appendUtf8(bytes, cp);
        // One byte carries 7 bits of the code point, two carry 11, three 16: 0x7FF still fits two
        // bytes, 0x800 needs three.
        std::size_t want = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        char32_t back = 0;
        // ASSERT stops at the first bad code point; EXPECT could report over a million.
        ASSERT_EQ(utf8Sequence(bytes, back), want) << std::hex << unsigned(cp);
        ASSERT_EQ(bytes.size(), want) << std::hex << unsigned(cp);
        ASSERT_EQ(back, cp);
    }
}

}  // namespace
}  // namespace tw
