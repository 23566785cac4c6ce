/*
 * Reads MPEG audio and ADTS frame headers, so that a caller can step from one frame to the next. A
 * media type picks the kind, headerSize tells how many bytes to gather, and frameAt hands them to
 * the parser of that kind. Nothing is kept between calls; continuity is for the caller to judge by
 * comparing family values.
 */
#include "player/capture/frames.hpp"

#include <array>

#include "util/media_type.hpp"

namespace tw::player::capture {

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer I, II, III][index 1..14].
constexpr int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};

constexpr std::array<int, 13> kAdtsRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};

std::optional<Frame> mpegFrame(const unsigned char* b) {
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    int version = (b[1] >> 3) & 3;    // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    int layerBits = (b[1] >> 1) & 3;  // 1: III, 2: II, 3: I
    int bitrateIndex = b[2] >> 4;
    int rateIndex = (b[2] >> 2) & 3;
    // Free-format frames carry no length in the header; they are not followed.
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    int layer = 4 - layerBits;  // 1, 2 or 3
    bool mpeg1 = version == 3;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: 44100 becomes 22050 or 11025.
    int rate = kRates[rateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    int kbps = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex];
    int padding = (b[2] >> 1) & 1;
    Frame f;
    f.sampleRate = rate;
    if (layer == 1) {
        f.samples = 384;
        f.length = std::size_t((12 * kbps * 1000 / rate + padding) * 4);
    } else {
        f.samples = layer == 3 && !mpeg1 ? 576 : 1152;
        // Layer III of MPEG-1 at 128 kbit/s and 44100 Hz: 1152 / 8 * 128000 / 44100 gives 417
        // bytes, or 418 with padding.
        f.length = std::size_t(f.samples / 8 * kbps * 1000 / rate + padding);
    }
    // Bitrate, padding and the protection bit are left out because they may change between frames
    // of one stream.
    f.family = std::uint32_t(b[1] & 0xFE) << 8 | (b[2] & 0x0C);
    return f;
}

std::optional<Frame> adtsFrame(const unsigned char* b) {
    // The mask skips the MPEG version and protection bits. Layer 0 is what tells ADTS from MPEG
    // audio, whose parser refuses it.
    if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return std::nullopt;  // sync, layer 0
    int rateIndex = (b[2] >> 2) & 0xF;
    if (rateIndex >= int(kAdtsRates.size())) return std::nullopt;
    // Thirteen bits spread over three bytes: low bits 1 in b[3], 0x20 in b[4] and 0x7F in b[5]
    // give 2048 + 256 + 3 = 2307.
    std::size_t length = std::size_t(b[3] & 3) << 11 | std::size_t(b[4]) << 3 | b[5] >> 5;
    std::size_t header = (b[1] & 1) ? 7 : 9;  // protection absent, or a CRC follows
    // A frame must be longer than its header, so subtracting headerSize from length cannot wrap
    // around.
    if (length <= header) return std::nullopt;
    Frame f;
    f.length = length;
    f.sampleRate = kAdtsRates[std::size_t(rateIndex)];
    f.samples = 1024 * ((b[6] & 3) + 1);
    f.family = std::uint32_t(b[1] & 0x0F) << 16 | std::uint32_t(b[2] & 0xFD) << 8 | (b[3] & 0xC0);
    return f;
}

}  // namespace

FrameKind frameKindOf(std::string_view mediaType) {
    std::string t = parseMediaType(mediaType);
    if (t == "audio/mpeg" || t == "audio/mp3" || t == "audio/mpeg3" || t == "audio/x-mpeg" ||
        t == "audio/x-mp3" || t == "audio/mpa")
        return FrameKind::mpeg;
    if (t == "audio/aac" || t == "audio/aacp" || t == "audio/x-aac" || t == "audio/x-aacp")
        return FrameKind::adts;
    return FrameKind::none;
}

std::size_t headerSize(FrameKind kind) {
    return kind == FrameKind::adts ? 7 : 4;
}

std::optional<Frame> frameAt(FrameKind kind, std::string_view bytes) {
    // The parsers index up to b[3] or b[6] unchecked and rely on this size test.
    if (kind == FrameKind::none || bytes.size() < headerSize(kind)) return std::nullopt;
    auto b = reinterpret_cast<const unsigned char*>(bytes.data());
    return kind == FrameKind::mpeg ? mpegFrame(b) : adtsFrame(b);
}

}  // namespace tw::player::capture
