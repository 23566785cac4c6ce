/*
 * Parses package metadata with parseAudioMetadata and computes digests with integrityOf, comparing
 * both with fixed answers. The parser yields name, version and dist.integrity, or an error with a
 * text. Missing members are accepted and come back empty, while a member of the wrong type or a
 * damaged document is an error, so a caller has to check for empty fields itself.
 */
#include <gtest/gtest.h>

#include "setup/download/download_audio.hpp"

namespace tw::setup {
namespace {

TEST(SetupAudioMetadata, ReadsTheThreeMembers) {
    struct Case {
        const char* json;
        const char* name;
        const char* version;
        const char* integrity;
    };
    const Case cases[] = {
        {R"({"name":"hls.js","version":"1.7.3","dist":{"integrity":"sha512-abc","tarball":"x"}})",
         "hls.js", "1.7.3", "sha512-abc"},
        // Member names match without regard to case; other members are ignored.
        {R"({"NAME":"hls.js","Version":"1.7.3","DIST":{"Integrity":"sha512-A"},"main":1})",
         "hls.js", "1.7.3", "sha512-A"},
        // Missing members (and null) read as empty text.
        {R"({"name":"hls.js"})", "hls.js", "", ""},
        {R"({"name":null,"version":"1.7.3","dist":null})", "", "1.7.3", ""},
        {R"({"dist":{}})", "", "", ""},
        {" \n{}\n ", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto m = parseAudioMetadata(c.json);
        // Must be an ASSERT: the lines below dereference m, which holds no value after an error.
        ASSERT_TRUE(m) << m.error().text;
        EXPECT_EQ(m->name, c.name);
        EXPECT_EQ(m->version, c.version);
        EXPECT_EQ(m->integrity, c.integrity);
    }
}

// A wrong type is refused under any spelling of the member name, as with "Name":true. White space
// around the object is fine, other text after it is not.
TEST(SetupAudioMetadata, RefusesDocumentsOfTheWrongShape) {
    const char* bad[] = {
        R"({"name":1,"version":"1.7.3"})",
        R"({"version":1.73})",
        R"({"name":"hls.js","dist":"sha512-abc"})",
        R"({"dist":{"integrity":["sha512-abc"]}})",
        R"({"Name":true})",
        R"(["hls.js"])",
        R"("hls.js")",
        R"({"name":"hls.js")",
        R"({"name":"hls.js"} x)",
        "",
        "not json",
    };
    for (const char* json : bad) {
        SCOPED_TRACE(json);
        auto m = parseAudioMetadata(json);
        ASSERT_FALSE(m);
        EXPECT_FALSE(m.error().text.empty());
        // This text must not come from the parser, so a malformed document can be told apart from
        // whatever reports that message.
        EXPECT_NE(m.error().text, "Unexpected audio package");
    }
}

TEST(SetupAudioMetadata, IntegrityIsSha512InBase64) {
    // Digest of the empty input and of "abc" (FIPS 180-2 test vectors).
    EXPECT_EQ(integrityOf(""),
              "sha512-z4PhNX7vuL3xVChQ1m2AB9Yg5AULVxXcg/"
              "SpIdNs6c5H0NE8XYXysP+DGNKHfuwvY7kxvUdBeoGlODJ6+SfaPg==");
    EXPECT_EQ(integrityOf("abc"),
              "sha512-3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/"
              "uu9RU1EI2Q86A4qmslPpUyknw==");
    // SHA-512 gives 64 bytes, which base64 writes as 22 groups of four, 88 characters; with the
    // seven of "sha512-" that makes 95.
    EXPECT_EQ(integrityOf("abc").size(), 95u);
}

}  // namespace
}  // namespace tw::setup
