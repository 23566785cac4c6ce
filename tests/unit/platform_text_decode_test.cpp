/*
 * Tests decoding of legacy charsets to UTF-8. A label is first looked up with `charsetNamed`,
 * which gives null for an unknown one, and the charset found is then passed to `decodeToUtf8`. Bad
 * input does not make decoding fail: it leaves a replacement character in the text.
 */
#include <gtest/gtest.h>

#include "platform/text_decode.hpp"

namespace tw::platform {

TEST(TextDecode, EveryOfferedCharsetDecodesItsOwnText) {
    struct Case {
        std::string_view label;
        std::string bytes;
        std::string want;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows. Written
    // in one piece, "\xDE" and "ark" would make the "a" part of the escape.
    const Case cases[] = {
        {"windows-1250", "\xAF\xF3\xB3\xE6", "\xC5\xBB\xC3\xB3\xC5\x82\xC4\x87"},
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"windows-1252", "Caf\xE9 \x93quoted\x94", "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"windows-1253", "\xC3\xE5\xE9\xDC", "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC"},
        {"windows-1254",
         "\xDE"
         "ark\xFD",
         "\xC5\x9E"
         "ark\xC4\xB1"},
        {"windows-1255", "\xF9\xEC\xE5\xED", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"windows-1256", "\xE3\xD1\xCD\xC8\xC7", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"},
        {"windows-1257", "\xC0\xFEuolas", "\xC4\x84\xC5\xBEuolas"},
        {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"iso-8859-1", "Caf\xE9", "Caf\xC3\xA9"},
        {"iso-8859-2",
         "\xA3\xF3"
         "d\xBC",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA"},
        {"shift_jis", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD",
         "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"},
        {"euc-kr", "\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4",
         "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94"},
        {"gb18030", "\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"big5", "\xBBO\xC6W", "\xE8\x87\xBA\xE7\x81\xA3"},
    };
    for (const auto& c : cases) {
        const Charset* cs = charsetNamed(c.label);
        // Must stop the test on null, since the pointer is dereferenced in the next two checks.
        ASSERT_NE(cs, nullptr) << c.label;
        EXPECT_EQ(cs->name, c.label);
        EXPECT_EQ(decodeToUtf8(c.bytes, *cs), c.want) << c.label;
    }
}

// Labels match exactly: other capitals ("Windows-1251") and aliases ("CP1251") are unknown, so a
// caller has to normalise a label before the lookup.
TEST(TextDecode, OnlyOfferedLabelsAreKnown) {
    for (std::string_view label :
         {"", "utf-8", "Windows-1251", "CP1251", "ebcdic", "windows-1258"}) {
        EXPECT_EQ(charsetNamed(label), nullptr) << label;
    }
}

TEST(TextDecode, UndefinedAndCutOffBytesBecomeReplacementCharacters) {
    // U+FFFD in UTF-8. One stands in for each bad byte below, and decoding carries on with the
    // byte after it.
    const std::string r = "\xEF\xBF\xBD";
    // 0x98 is the one byte Windows-1251 leaves undefined; a Shift_JIS lead
    // byte at the very end has lost its second byte.
    EXPECT_EQ(decodeToUtf8("a\x98"
                           "b",
                           *charsetNamed("windows-1251")),
              "a" + r + "b");
    EXPECT_EQ(decodeToUtf8("a\x82", *charsetNamed("shift_jis")), "a" + r);
    // Empty input gives empty output, with no replacement character for a missing lead byte.
    EXPECT_EQ(decodeToUtf8("", *charsetNamed("big5")), "");
    // Windows-1255 composes letters with points: the letter before a bad
    // byte, and the last one, are not lost. (0xFF is undefined there.)
    EXPECT_EQ(decodeToUtf8("\xF9\xFF\xED", *charsetNamed("windows-1255")),
              "\xD7\xA9" + r + "\xD7\x9D");
}

}  // namespace tw::platform
