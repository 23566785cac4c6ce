/*
 * Runs copyICY between a reader that hands out a prepared stream in small pieces and a writer that
 * collects what arrives. makeStream builds the wire bytes together with the audio and titles they
 * must yield, so each test can compare both sides. The tests vary the metadata interval and the
 * piece size so that reads end at many different places in the audio, the length byte and the
 * block. Others look at the delay, early ends, write errors and the allowed range of the interval.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/copy_icy.hpp"
#include "support/icy.hpp"

namespace tw::player {

namespace {

// Hands out the data in pieces of a fixed size, then EOF (or a failure).
class ChunkedReader : public ByteReader {
  public:
    ChunkedReader(std::string data, std::size_t chunk, Error failure = endOfStream())
        : data_(std::move(data)), chunk_(chunk), failure_(std::move(failure)) {}
    // A read gives at most one piece, and less when the buffer or the remaining data is smaller.
    // With 10 bytes and pieces of 4 the reads give 4, 4 and 2, and each later read gives the
    // failure.
    Result<std::size_t> read(std::span<char> buf) override {
        if (pos_ >= data_.size()) return failure_;
        std::size_t n = std::min({buf.size(), chunk_, data_.size() - pos_});
        std::copy_n(data_.data() + pos_, n, buf.data());
        pos_ += n;
        return n;
    }
    std::size_t consumed() const { return pos_; }

  private:
    std::string data_;
    std::size_t chunk_;
    Error failure_;
    std::size_t pos_ = 0;
};

class Collector : public ByteWriter {
  public:
    // Takes this many writes and refuses all later ones; the default is in effect no limit.
    explicit Collector(std::size_t failAfterWrites = SIZE_MAX) : failAfter_(failAfterWrites) {}
    Status write(std::string_view data) override {
        if (writes_ >= failAfter_) return Error{"client gone"};
        ++writes_;
        out.append(data);
        return {};
    }
    std::string out;

  private:
    std::size_t failAfter_;
    std::size_t writes_ = 0;
};

using test::metaBlock;

// The bytes depend on the position and the seed, so audio that is lost, doubled or moved shows up
// in a comparison.
std::string audioRun(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 31 + seed * 7) & 0xFF);
    return s;
}

struct Icy {
    std::string wire;   // what the station sends
    std::string audio;  // what the browser must receive
    std::vector<std::string> titles;
};

Icy makeStream(std::size_t interval, int runs) {
    Icy s;
    for (int i = 0; i < runs; ++i) {
        std::string run = audioRun(interval, i);
        s.wire += run;
        s.audio += run;
        // Runs 2, 5, 8 and so on are followed by a zero length byte, the others by a block with a
        // title. Seven runs therefore give five titles, those of runs 0, 1, 3, 4 and 6.
        if (i % 3 == 2) {
            s.wire += '\0';  // no metadata this time
        } else {
            std::string title = "Artist " + std::to_string(i) + " - Song";
            s.wire += metaBlock("StreamTitle='" + title + "';StreamUrl='';");
            s.titles.push_back(title);
        }
    }
    return s;
}

}  // namespace

TEST(CopyIcy, RelaysOnlyAudioAtEveryChunkBoundary) {
    // The intervals lie on both sides of 16384, and the piece sizes on both sides of the 16 bytes
    // in which a metadata block is measured. Pieces of one byte put a boundary everywhere.
    for (std::size_t interval : {1u, 17u, 8192u, 16384u, 16385u, 40000u}) {
        Icy s = makeStream(interval, 7);
        for (std::size_t chunk : {1u, 2u, 15u, 16u, 17u, 4096u, 16384u, 100000u}) {
            if (chunk == 1 && interval > 16384) continue;  // keep the slow pairs few
            ChunkedReader src(s.wire, chunk);
            Collector dst;
            std::vector<std::string> titles;
            Status st = copyICY(dst, src, std::int64_t(interval),
                                [&](const std::string& t) { titles.push_back(t); });
            ASSERT_FALSE(st.ok());
            // A stream that simply ends is still reported as an error, the one the reader gave, so
            // success is not expected here.
            EXPECT_TRUE(isEOF(st.error()));
            EXPECT_EQ(dst.out.size(), s.audio.size()) << interval << "/" << chunk;
            EXPECT_TRUE(dst.out == s.audio) << interval << "/" << chunk;
            EXPECT_EQ(titles, s.titles) << interval << "/" << chunk;
        }
    }
}

TEST(CopyIcy, PassesEachReadOnBeforeReadingAgain) {
    // A live station: the next piece comes only after the last one was heard.
    class Watched : public ChunkedReader {
      public:
        // Keeps references to the expected audio and to the collector, so both must outlive the
        // reader.
        Watched(std::string data, std::size_t chunk, const std::string& audio, const Collector& out)
            : ChunkedReader(std::move(data), chunk), audio_(audio), out_(out) {}
        Result<std::size_t> read(std::span<char> buf) override {
            // Everything handed out so far, less metadata, has been written.
            if (audio_.compare(0, out_.out.size(), out_.out) != 0) lagging = true;
            // A read after the first one while nothing has been written means that audio was held
            // back. This works because each piece used here starts the stream with audio.
            if (consumed() > 0 && out_.out.empty()) lagging = true;
            return ChunkedReader::read(buf);
        }
        bool lagging = false;

      private:
        const std::string& audio_;
        const Collector& out_;
    };
    for (std::size_t interval : {16u, 16000u, 40000u}) {
        Icy s = makeStream(interval, 4);
        for (std::size_t chunk : {5u, 1000u, 4096u}) {
            SCOPED_TRACE(std::to_string(interval) + "/" + std::to_string(chunk));
            Collector dst;
            Watched src(s.wire, chunk, s.audio, dst);
            std::size_t writes = 0;
            // Sits between copyICY and the collector to count the writes, passing on the data and
            // the result unchanged.
            class Counting : public ByteWriter {
              public:
                Counting(Collector& c, std::size_t& n) : c_(c), n_(n) {}
                Status write(std::string_view d) override {
                    ++n_;
                    return c_.write(d);
                }

              private:
                Collector& c_;
                std::size_t& n_;
            } counting(dst, writes);
            (void)copyICY(counting, src, std::int64_t(interval), [](const std::string&) {});
            EXPECT_EQ(dst.out, s.audio);
            EXPECT_FALSE(src.lagging);
            // One write per audio read: never more audio held than one read gave.
            std::size_t perRun = (interval + chunk - 1) / chunk;
            EXPECT_GE(writes, perRun * 4);
        }
    }
}

TEST(CopyIcy, ZeroLengthBlocksAndEmptyTitles) {
    std::string wire = "abcd" + std::string(1, '\0') + "efgh" + metaBlock("StreamTitle='';") +
                       "ijkl" + metaBlock("StreamTitle='   ';") + "mnop" +
                       metaBlock("StreamUrl='http://x';");
    ChunkedReader src(wire, 3);
    Collector dst;
    std::vector<std::string> titles;
    (void)copyICY(dst, src, 4, [&](const std::string& t) { titles.push_back(t); });
    EXPECT_EQ(dst.out, "abcdefghijklmnop");
    // The empty title and the one of spaces are both reported as empty. The zero-length block and
    // the block with only a StreamUrl report nothing.
    EXPECT_EQ(titles, (std::vector<std::string>{"", ""}));
}

TEST(CopyIcy, DeliversWhatArrivedBeforeTheStreamEnds) {
    // In the last case the length byte 2 announces 32 bytes, but only 16 follow. The text looks
    // like a full title, yet the block never ended, so B must not be reported.
    const std::pair<std::string, std::string> cases[] = {
        {"0123456789" + metaBlock("StreamTitle='A';") + "01234", "012345678901234"},
        {"0123456789", "0123456789"},                      // ends before the length byte
        {"0123456789\x02StreamTitle='B';", "0123456789"},  // ends inside the block
    };
    for (const auto& [wire, want] : cases) {
        ChunkedReader src(wire, 4, Error{"connection reset"});
        Collector dst;
        std::vector<std::string> titles;
        Status st = copyICY(dst, src, 10, [&](const std::string& t) { titles.push_back(t); });
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().text, "connection reset");
        EXPECT_EQ(dst.out, want);
        for (const auto& t : titles) EXPECT_EQ(t, "A");  // nothing from a partial block
    }
}

TEST(CopyIcy, StopsAtTheFirstWriteError) {
    Icy s = makeStream(100, 10);
    ChunkedReader src(s.wire, 1000);
    // Two writes succeed and the third fails. Each run of 100 bytes is written by itself, as
    // metadata lies between the runs, so exactly 200 bytes arrive.
    Collector dst(2);
    Status st = copyICY(dst, src, 100, [](const std::string&) {});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text, "client gone");
    EXPECT_EQ(dst.out, s.audio.substr(0, 200));
    EXPECT_LT(src.consumed(), s.wire.size());
}

TEST(CopyIcy, IntervalBounds) {
    // The interval is checked before anything is read, so the source stays untouched. The largest
    // allowed value itself is tried below and works.
    for (std::int64_t bad : {std::int64_t(0), std::int64_t(-1), kMaxMetaInterval + 1}) {
        ChunkedReader src("abc", 3);
        Collector dst;
        Status st = copyICY(dst, src, bad, [](const std::string&) {});
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().text, "Invalid metadata interval");
        EXPECT_EQ(src.consumed(), 0u);
        EXPECT_TRUE(dst.out.empty());
    }
    std::string audio = audioRun(std::size_t(kMaxMetaInterval), 3);
    ChunkedReader src(audio + metaBlock("StreamTitle='Big';") + "tail", 65536);
    Collector dst;
    std::vector<std::string> titles;
    (void)copyICY(dst, src, kMaxMetaInterval, [&](const std::string& t) { titles.push_back(t); });
    EXPECT_TRUE(dst.out == audio + "tail");
    EXPECT_EQ(titles, (std::vector<std::string>{"Big"}));
}

}  // namespace tw::player
