/*
 * Covers the helpers that judge what a server sent: the media type, the image signature and the
 * metadata interval. Each test feeds a table of inputs to one function. Refusal is an empty string
 * for the type parser and the image sniffer, false for the stream check, and an empty optional for
 * the number.
 */
#include <gtest/gtest.h>

#include "player/stream_format.hpp"
#include "util/media_type.hpp"
#include "util/sniff.hpp"

namespace tw {

// Two kinds of bad parameter are kept apart. A malformed one ends the list but keeps the type, so
// the second "a" after "=x" is not seen. A repeated name that is reached voids the whole result.
TEST(MediaType, ParsesTypeAndRefusesMalformedOnes) {
    const std::pair<const char*, const char*> cases[] = {
        {"audio/mpeg", "audio/mpeg"},
        {"  Audio/AACP ; Charset=UTF-8", "audio/aacp"},
        {"application/ogg", "application/ogg"},
        {"audio", "audio"},    // a bare type parses, it is no stream type
        {"audio/", ""},        // slash without subtype
        {"audio/mpeg x", ""},  // text after the subtype
        {"audio/mp eg; a=1", ""},
        {"/mpeg", ""},
        {"", ""},
        {"audio/mpeg; a=1; A=2", ""},  // repeated parameter name, any case
        {"audio/mpeg; a=1; b=2", "audio/mpeg"},
        {"audio/mpeg; a", "audio/mpeg"},  // a malformed parameter alone keeps the type
        {"audio/mpeg; a=\"unterminated", "audio/mpeg"},
        {"audio/mpeg; a=\"q\\\"uoted\"; a=2", ""},  // a quoted value is consumed whole
        {"audio/mpeg;", "audio/mpeg"},
        {"audio/mpeg; a=1; =x; a=2", "audio/mpeg"},  // the bad parameter ends the list
        {"text/html", "text/html"},
    };
    for (auto [in, want] : cases) EXPECT_EQ(parseMediaType(in), want) << in;
}

TEST(MediaType, AcceptsOnlyStreamTypes) {
    // Any audio subtype passes, but the application types must match in full, hence the refusal of
    // "application/oggx". A type that fails to parse, such as one with a repeated parameter, is
    // refused as well.
    const std::pair<const char*, bool> cases[] = {
        {"audio/mpeg", true},
        {"Audio/AACP; bitrate=64", true},
        {"application/ogg", true},
        {"APPLICATION/OCTET-STREAM", true},
        {"application/oggx", false},
        {"application/ogg-extra", false},
        {"text/html", false},
        {"video/mp4", false},
        {"audio", false},
        {"audio/mpeg; a=1; a=1", false},
        {"", false},
    };
    for (auto [in, want] : cases) EXPECT_EQ(player::acceptedStreamType(in), want) << in;
}

TEST(Sniff, RecognisesImageSignaturesOnly) {
    using namespace std::string_literals;
    // The s suffix builds strings with their full length; as plain C strings, the signatures
    // containing NUL bytes would be cut. RIFF alone is not enough: the tag at offset 8 must say
    // WEBP, so a WAVE file is refused.
    const std::pair<std::string, std::string> cases[] = {
        {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
        {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
        {"GIF89a\x01\0"s, "image/gif"},
        {"GIF87a"s, "image/gif"},
        {"GIF88a"s, ""},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
        {"RIFF\x10\0\0\0WAVEfmt "s, ""},
        {"\0\0\x01\0\x01\0"s, "image/x-icon"},
        {"\0\0\x02\0\x01\0"s, "image/x-icon"},
        {"BM\x36\0\0\0"s, "image/bmp"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"s, ""},
        {"<?xml version=\"1.0\"?><svg/>"s, ""},
        {"<!DOCTYPE html><html>"s, ""},
        {" \x89PNG\r\n\x1A\n"s, ""},  // no leading bytes are skipped
        {"\x89PNG"s, ""},             // cut short
        {""s, ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(sniffImageType(in), want) << in;
}

TEST(Sniff, LooksOnlyAtTheFirst512Bytes) {
    std::string late(512, 'x');
    late += "\x89PNG\r\n\x1A\n";
    EXPECT_EQ(sniffImageType(late), "");
}

TEST(MetaInt, ParsesStrictly) {
    // An empty optional means "no number", which differs from a parsed 0. Negative numbers parse
    // too, so a caller has to check the range itself. Twenty nines exceed the 64-bit maximum of
    // about 9.2e18 and are refused, not clamped.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"16000", 16000},
        {"+8192", 8192},
        {"-1", -1},
        {"0", 0},
        {"12abc", {}},
        {"", {}},
        {" 12", {}},
        {"+", {}},
        {"+-3", {}},
        {"1e3", {}},
        {"99999999999999999999", {}},
    };
    for (auto [in, want] : cases) EXPECT_EQ(player::parseMetaInt(in), want) << in;
}

}  // namespace tw
