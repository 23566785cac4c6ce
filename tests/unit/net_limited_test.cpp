/*
 * Drives `limited` with two hand-written readers to pin down how it bounds a body. One reader
 * plays back a script of pieces and an ending, the other never ends. A body over the limit comes
 * back empty with an error, while a failed read keeps the bytes that had arrived.
 */
#include <gtest/gtest.h>

#include <deque>

#include "net/client.hpp"

namespace tw::net {
namespace {

// A stream that hands out fixed pieces and then ends with a chosen error
// ("EOF" stands for the end of the stream).
class PieceReader : public ByteReader {
  public:
    PieceReader(std::deque<std::string> pieces, std::string end)
        : pieces_(std::move(pieces)), end_(std::move(end)) {}
    Result<std::size_t> read(std::span<char> buf) override {
        ++calls;
        // Once the pieces are gone, each further read reports the same ending again.
        if (pieces_.empty()) return end_ == "EOF" ? endOfStream() : Error{end_};
        std::string& p = pieces_.front();
        // A read never crosses a piece, so "01234" and "56789" need two reads even with a large
        // buffer. A piece longer than the buffer keeps its rest at the front for the next read.
        std::size_t n = std::min(buf.size(), p.size());
        std::copy_n(p.data(), n, buf.data());
        p.erase(0, n);
        if (p.empty()) pieces_.pop_front();
        return n;
    }
    int calls = 0;

  private:
    std::deque<std::string> pieces_;
    std::string end_;
};

TEST(NetLimited, BoundsTheBodyAndKeepsTheReadError) {
    struct Case {
        const char* name;
        std::deque<std::string> pieces;
        std::string end;
        const char* bytes;
        const char* error;  // nullptr: none
    } cases[] = {
        {"exactly the limit", {"01234", "56789"}, "EOF", "0123456789", nullptr},
        {"one more", {"0123456789", "a"}, "EOF", "", "Response exceeds limit"},
        {"one more after the limit read", {"0123456789a"}, "EOF", "", "Response exceeds limit"},
        {"reset after 5 bytes", {"01234"}, "connection reset", "01234", "connection reset"},
        {"empty", {}, "EOF", "", nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PieceReader r(c.pieces, c.end);
        LimitedRead got = limited(r, 10);
        EXPECT_EQ(got.bytes, c.bytes);
        if (c.error) {
            // Stops the test here if the error is absent, because the next line dereferences the
            // optional.
            ASSERT_TRUE(got.error.has_value());
            EXPECT_EQ(got.error->text, c.error);
        } else {
            EXPECT_FALSE(got.error.has_value());
        }
    }
}

TEST(NetLimited, NeverAsksForMoreThanOneByteBeyondTheLimit) {
    // An endless stream: limited must stop after limit + 1 bytes.
    class Endless : public ByteReader {
      public:
        Result<std::size_t> read(std::span<char> buf) override {
            total += buf.size();
            std::fill(buf.begin(), buf.end(), 'x');
            return buf.size();
        }
        std::size_t total = 0;
    } r;
    LimitedRead got = limited(r, 100000);
    // The one extra byte tells a body of exactly 100000 bytes from a longer one.
    EXPECT_EQ(r.total, 100001u);
    EXPECT_EQ(got.bytes, "");
    ASSERT_TRUE(got.error.has_value());
    EXPECT_EQ(got.error->text, "Response exceeds limit");
    EXPECT_TRUE(got.error->is(ErrorKind::tooLarge));
}

}  // namespace
}  // namespace tw::net
