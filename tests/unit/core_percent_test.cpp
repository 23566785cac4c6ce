/*
 * Tests the byte sets, the percent-encoder and decoder and the hex digit lookup of
 * core/strings.hpp. Tables give the exact output for chosen sets, then a string of all 256 byte
 * values goes through encoder and decoder together, which covers bytes the tables leave out. The
 * plus option has to agree on both sides: text encoded with plus for space is decoded with plus as
 * space.
 */
#include <gtest/gtest.h>

#include "core/strings.hpp"

namespace tw {
namespace {

// Every byte value once, in order.
std::string allBytes() {
    std::string s;
    for (int c = 0; c < 256; ++c) s.push_back(char(c));
    return s;
}

TEST(ByteSet, HoldsWhatWasAddedAndComplements) {
    constexpr ByteSet s = ByteSet("a%/").addRange(0xF0, 0xFF);
    for (unsigned char c : std::string_view("a%/\xF0\xF8\xFF")) EXPECT_TRUE(s.has(c)) << int(c);
    // 0xEF lies just below the added range, whose two ends, 0xF0 and 0xFF, are both expected in
    // the set above.
    for (unsigned char c : std::string_view("b&.\xEF\x01")) EXPECT_FALSE(s.has(c)) << int(c);
    EXPECT_FALSE(s.has(0));
    EXPECT_TRUE((~s).has(0));
    EXPECT_FALSE((~s).has('%'));
    EXPECT_TRUE((s | ByteSet("b")).has('b'));
    EXPECT_TRUE((s | ByteSet("b")).has('a'));
    // 26 capitals, 26 small letters and 10 digits make 62.
    int alnum = 0;
    for (unsigned char c : allBytes()) alnum += kAsciiAlnum.has(c);
    EXPECT_EQ(alnum, 62);
}

// The sets the escapers of the programs keep, each with what it must and
// must not change.
TEST(PercentEncode, KeepsExactlyTheGivenBytes) {
    const ByteSet query = kAsciiAlnum | ByteSet("-_.~");
    const ByteSet path = kAsciiAlnum | ByteSet("-._~!$&'()*+,;=:@/");
    const ByteSet fileName = kAsciiAlnum | ByteSet("!#$&+-.^_`|~");
    // Built from what must be escaped. "%" is not among it, so an escape already in the input,
    // like "%20", passes through unchanged, and so does a tab.
    const ByteSet wire = ~(ByteSet(" \"<>\\^`{|}").addRange(0x80, 0xFF));
    struct Case {
        const char* name;
        std::string in;
        ByteSet keep;
        bool plusForSpace;
        std::string want;
    };
    const Case cases[] = {
        {"nothing kept", "a b", ByteSet(), false, "%61%20%62"},
        {"empty", "", query, true, ""},
        {"form value", "a b+c&d=e/é~-_.", query, true, "a+b%2Bc%26d%3De%2F%C3%A9~-_."},
        {"form value, no plus", "a b", query, false, "a%20b"},
        {"kept space stays a space", "a b", query | ByteSet(" "), true, "a b"},
        {"path", "/a b/ü:@!$&'()*+,;=?#%", path, false, "/a%20b/%C3%BC:@!$&'()*+,;=%3F%23%25"},
        {"file name", "100% (live); 'x' #1 ^`|~.mp3", fileName, false,
         "100%25%20%28live%29%3B%20%27x%27%20#1%20^`|~.mp3"},
        {"wire", "http://a/my stream|x?q=%20ä\"<>\\^`{}\t", wire, false,
         "http://a/my%20stream%7Cx?q=%20%C3%A4%22%3C%3E%5C%5E%60%7B%7D\t"},
        {"bytes 0 and 255", std::string("\0\xFF", 2), ByteSet(), false, "%00%FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentEncode(c.in, c.keep, c.plusForSpace), c.want) << c.name;
}

// Any set without "%" decodes back to what was encoded.
TEST(PercentEncode, EveryByteRoundTrips) {
    // The last set is the widest that can round-trip. A kept "%" would read as the start of an
    // escape, and in allBytes() the byte after it is "&", no hex digit.
    for (const ByteSet& keep : {ByteSet(), kAsciiAlnum, ~ByteSet("%")}) {
        std::string encoded = percentEncode(allBytes(), keep);
        EXPECT_EQ(percentDecode(encoded, false), allBytes());
    }
    // A real "+" is outside the kept set and becomes "%2B", so it stays distinct from a space
    // written as "+".
    std::string encoded = percentEncode(allBytes(), kAsciiAlnum, true);
    EXPECT_EQ(percentDecode(encoded, true), allBytes());
}

TEST(PercentDecode, DecodesOrRefuses) {
    struct Case {
        const char* in;
        bool plusIsSpace;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"a%20b", false, "a b"},       {"a+b", true, "a b"},         {"a+b", false, "a+b"},
        {"%e9%C3", false, "\xE9\xC3"}, {"%2", false, std::nullopt},  {"%", false, std::nullopt},
        {"a%zz", false, std::nullopt}, {"%g0", false, std::nullopt}, {"", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in, c.plusIsSpace), c.want) << c.in;
}

TEST(HexDigitValue, BothCasesAndNothingElse) {
    // The refused characters include the direct neighbours of the digit ranges: "/" and ":" around
    // 0 to 9, "@" and "G" around A to F, "`" and "g" around a to f.
    const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10},
                                          {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1},
                                          {'@', -1}, {'`', -1}, {' ', -1}};
    for (auto [c, want] : cases) EXPECT_EQ(hexDigitValue(c), want) << c;
}

}  // namespace
}  // namespace tw
