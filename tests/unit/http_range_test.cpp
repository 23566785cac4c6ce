#include <gtest/gtest.h>

#include "http/byte_range.hpp"

namespace tw::http {

TEST(StaticRange, ParsesSatisfiableRanges) {
    struct Case {
        const char* header;
        std::uint64_t size;
        std::vector<ByteRange> want;
    };
    const Case cases[] = {
        {"", 100, {}},
        {"bytes=0-9", 100, {{0, 10}}},
        {"bytes=90-", 100, {{90, 10}}},
        {"bytes=-10", 100, {{90, 10}}},
        {"bytes=-500", 100, {{0, 100}}},   // longer suffix: the whole content
        {"bytes=95-200", 100, {{95, 5}}},  // end clipped to the content
        {"bytes=0-0,-1", 100, {{0, 1}, {99, 1}}},
        {"bytes= 1-2 , 4-5 ,", 100, {{1, 2}, {4, 2}}},  // blanks and empty elements
        {"bytes=200-300,0-1", 100, {{0, 2}}},           // unsatisfiable ones are dropped
        {"bytes=", 100, {}},
    };
    for (const auto& c : cases) {
        auto got = parseRange(c.header, c.size);
        ASSERT_TRUE(got.ok()) << c.header;
        EXPECT_EQ(*got, c.want) << c.header;
    }
}

TEST(StaticRange, RejectsMalformedAndUnsatisfiable) {
    struct Case {
        const char* header;
        std::uint64_t size;
        std::string_view error;
    };
    const Case cases[] = {
        {"items=0-1", 100, kInvalidRange},
        {"bytes=5", 100, kInvalidRange},
        {"bytes=9-5", 100, kInvalidRange},
        {"bytes=a-5", 100, kInvalidRange},
        {"bytes=+1-5", 100, kInvalidRange},
        {"bytes=--5", 100, kInvalidRange},
        {"bytes=-", 100, kInvalidRange},
        {"bytes=0-1,x", 100, kInvalidRange},
        {"bytes=99999999999999999999-", 100, kInvalidRange},
        {"bytes=100-", 100, kNoOverlap},
        {"bytes=100-200,300-", 100, kNoOverlap},
        {"bytes=500-100", 100, kNoOverlap},  // starts beyond the end: nothing to overlap
        {"bytes=-0", 100, kNoOverlap},
        {"bytes=-5", 0, kNoOverlap},  // empty content satisfies nothing
        {"bytes=0-", 0, kNoOverlap},
    };
    for (const auto& c : cases) {
        auto got = parseRange(c.header, c.size);
        ASSERT_FALSE(got.ok()) << c.header;
        EXPECT_EQ(got.error().text, c.error) << c.header;
        // The file server branches on the kind, never on the text.
        EXPECT_EQ(got.error().kind,
                  c.error == kNoOverlap ? ErrorKind::outOfRange : ErrorKind::protocol)
            << c.header;
    }
}

TEST(StaticRange, ContentRangeNamesLastByte) {
    EXPECT_EQ((ByteRange{0, 10}.contentRange(100)), "bytes 0-9/100");
    EXPECT_EQ((ByteRange{99, 1}.contentRange(100)), "bytes 99-99/100");
}

}  // namespace tw::http
