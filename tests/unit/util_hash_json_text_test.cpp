/*
 * Pins the SHA-256 helper to known digests and the two JSON checks to a table of good and broken
 * texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/hash.hpp"
#include "util/json_text.hpp"

TEST(DirstateHash, LowercaseHexSha256) {
    EXPECT_EQ(tw::hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(tw::hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(tw::hash("The quick brown fox jumps over the lazy dog"),
              "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592");
}

TEST(DirstateJson, ValidityAndObjectChecks) {
    struct Case {
        std::string text;
        bool valid;
        bool object;
    };
    // 200 nested arrays must still parse, so a depth limit in the parser may not be lower than
    // that.
    std::string deep = std::string(200, '[') + std::string(200, ']');
    // Validity concerns the grammar only: repeated keys and a byte that is not UTF-8 inside a
    // string are accepted. Anything but spaces after the first value is refused, and broken text
    // never counts as an object.
    const Case cases[] = {
        {"{}", true, true},
        {" \n\t{\"a\":1,\"a\":2}\r\n ", true, true},
        {"[1,2]", true, false},
        {"null", true, false},
        {"0", true, false},
        {"true", true, false},
        {"\"text\"", true, false},
        {deep, true, false},
        {"{\"name\":\"caf\xe9\"}", true, true},
        {"", false, false},
        {"   ", false, false},
        {"{", false, false},
        {"{\"a\":1", false, false},
        {"{} x", false, false},
        {"{}{}", false, false},
        {"<html><body>mirror down</body></html>", false, false},
        {"[1,]", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(tw::validJSON(c.text), c.valid);
        EXPECT_EQ(tw::jsonObject(c.text), c.object);
    }
}
