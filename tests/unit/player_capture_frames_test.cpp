#include <gtest/gtest.h>

#include "player/capture/frame_aligner.hpp"
#include "player/capture/frames.hpp"
#include "player_capture_frames.hpp"

namespace tw::test {
namespace {

using namespace std::string_literals;
using player::capture::FrameAligner;
using player::capture::frameAt;
using player::capture::FrameKind;
using player::capture::frameKindOf;

TEST(CaptureFrames, Headers) {
    struct Case {
        FrameKind kind;
        std::string bytes;
        std::size_t length;  // 0: no frame
        int samples;
        int rate;
    };
    const Case cases[] = {
        {FrameKind::mpeg, mp3Frame(), 417, 1152, 44100},
        {FrameKind::mpeg, mp3Frame(true), 418, 1152, 44100},
        {FrameKind::mpeg, slowMp3Frame(), 72, 576, 8000},
        // MPEG-1 layer II, 192 kbit/s, 48 kHz; layer I, 32 kbit/s, 32 kHz.
        {FrameKind::mpeg, "\xFF\xFD\xA4\x00"s, 576, 1152, 48000},
        {FrameKind::mpeg, "\xFF\xFF\x18\x00"s, 48, 384, 32000},
        // Reserved version, reserved layer, free format, bad bitrate, bad rate.
        {FrameKind::mpeg, "\xFF\xEB\x90\x00"s, 0, 0, 0},
        {FrameKind::mpeg, "\xFF\xF9\x90\x00"s, 0, 0, 0},
        {FrameKind::mpeg, "\xFF\xFB\x00\x00"s, 0, 0, 0},
        {FrameKind::mpeg, "\xFF\xFB\xF0\x00"s, 0, 0, 0},
        {FrameKind::mpeg, "\xFF\xFB\x9C\x00"s, 0, 0, 0},
        {FrameKind::mpeg, "\xFE\xFB\x90\x00"s, 0, 0, 0},
        {FrameKind::adts, adtsFrame(300), 300, 1024, 44100},
        {FrameKind::adts, adtsFrame(8191), 8191, 1024, 44100},
        // An MPEG header is no ADTS header and the other way round.
        {FrameKind::adts, mp3Frame(), 0, 0, 0},
        {FrameKind::mpeg, adtsFrame(), 0, 0, 0},
        // Shorter than the header it claims.
        {FrameKind::adts, adtsFrame(6), 0, 0, 0},
        {FrameKind::none, mp3Frame(), 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto f = frameAt(c.kind, std::string_view(c.bytes).substr(0, 7));
        ASSERT_EQ(f.has_value(), c.length > 0) << testing::PrintToString(c.bytes.substr(0, 4));
        if (!f) continue;
        EXPECT_EQ(f->length, c.length);
        EXPECT_EQ(f->samples, c.samples);
        EXPECT_EQ(f->sampleRate, c.rate);
    }
}

TEST(CaptureFrames, KindOfMediaType) {
    const std::pair<const char*, FrameKind> cases[] = {
        {"audio/mpeg", FrameKind::mpeg},
        {"Audio/MPEG; charset=x", FrameKind::mpeg},
        {"audio/mp3", FrameKind::mpeg},
        {"audio/aac", FrameKind::adts},
        {"audio/aacp", FrameKind::adts},
        {"audio/x-aac", FrameKind::adts},
        {"audio/ogg", FrameKind::none},
        {"application/octet-stream", FrameKind::none},
        {"audio/mpeg; a=1; a=2", FrameKind::none},
    };
    for (const auto& [type, kind] : cases) EXPECT_EQ(frameKindOf(type), kind) << type;
}

// Feeds the bytes in pieces of the given size and collects what is kept.
std::string align(FrameKind kind, const std::string& in, std::size_t piece,
                  std::optional<double>* seconds = nullptr) {
    FrameAligner a(kind);
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += piece)
        a.feed(std::string_view(in).substr(i, piece), out);
    a.finish(out);
    if (seconds) *seconds = a.seconds();
    return out;
}

TEST(CaptureFrames, TrackStartsOnItsFirstWholeFrame) {
    struct Case {
        const char* name;
        FrameKind kind;
        std::string lead;    // what comes before the first whole frame
        std::string frames;  // the frames that must be kept
        double seconds;      // of the whole frames
    };
    std::string mp3 = repeat(mp3Frame() + mp3Frame(true), 10);
    std::string aac = repeat(adtsFrame(300) + adtsFrame(371), 10);
    // A sync pattern inside the data that no second frame follows.
    std::string falseSync = std::string("\x01\x02\xFF\xFB\x90\x00", 6) + std::string(500, 0x11);
    const Case cases[] = {
        {"mp3 from a frame's tail", FrameKind::mpeg, mp3Frame().substr(150), mp3,
         20 * 1152 / 44100.0},
        {"mp3 at once", FrameKind::mpeg, "", mp3, 20 * 1152 / 44100.0},
        {"mp3 past a false sync", FrameKind::mpeg, falseSync, mp3, 20 * 1152 / 44100.0},
        {"aac from a frame's tail", FrameKind::adts, adtsFrame(371).substr(5), aac,
         20 * 1024 / 44100.0},
        {"aac past an mp3 header", FrameKind::adts, mp3Frame(), aac, 20 * 1024 / 44100.0},
    };
    for (const auto& c : cases) {
        for (std::size_t piece :
             {std::size_t(1), std::size_t(5), std::size_t(1000), std::size_t(1) << 20}) {
            std::optional<double> seconds;
            std::string out = align(c.kind, c.lead + c.frames, piece, &seconds);
            EXPECT_TRUE(out == c.frames)
                << c.name << " in pieces of " << piece << ": " << out.size();
            ASSERT_TRUE(seconds.has_value()) << c.name;
            EXPECT_NEAR(*seconds, c.seconds, 1e-9) << c.name;
        }
    }
}

TEST(CaptureFrames, WhatIsNotFramedPassesAsItCame) {
    std::string noise(FrameAligner::kSearchLimit + 5000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7) & 0x7F);
    for (std::size_t piece : {std::size_t(16384), noise.size()}) {
        std::optional<double> seconds = 1.0;
        EXPECT_TRUE(align(FrameKind::mpeg, noise, piece, &seconds) == noise);
        EXPECT_FALSE(seconds.has_value());
    }
    // Other formats are not looked at: every byte from the first.
    std::string lead = mp3Frame().substr(100) + repeat(mp3Frame(), 3);
    EXPECT_TRUE(align(FrameKind::none, lead, 100) == lead);
}

TEST(CaptureFrames, ShortTrackKeptFromItsFirstHeader) {
    // One frame only: no second header to confirm it, the end comes first.
    std::string tail = mp3Frame().substr(300);
    EXPECT_TRUE(align(FrameKind::mpeg, tail + mp3Frame(), 64) == mp3Frame());
    // Not even a header.
    EXPECT_TRUE(align(FrameKind::mpeg, tail, 64) == tail);
}

TEST(CaptureFrames, AfterABreakTheLengthIsEstimatedAtTheSameRate) {
    std::string frames = repeat(mp3Frame(), 10);
    std::string broken = frames + std::string(frames.size(), 0x11);
    std::optional<double> seconds;
    EXPECT_TRUE(align(FrameKind::mpeg, broken, 4096, &seconds) == broken);
    ASSERT_TRUE(seconds.has_value());
    EXPECT_NEAR(*seconds, 20 * 1152 / 44100.0, 1e-9);
}

}  // namespace
}  // namespace tw::test
