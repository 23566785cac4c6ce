#pragma once
// Audio frame headers of the two stream formats whose saved tracks are cut
// on a frame boundary: MPEG audio (layers I-III) and AAC in ADTS.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tw::player::capture {

enum class FrameKind { none, mpeg, adts };

// MPEG audio for audio/mpeg and its aliases, ADTS for the AAC types,
// none for everything else (those tracks are kept as they arrive).
FrameKind frameKindOf(std::string_view mediaType);

struct Frame {
    std::size_t length = 0;    // header included
    int samples = 0;           // per channel
    int sampleRate = 0;        // Hz
    std::uint32_t family = 0;  // header fields that stay the same from frame to frame
};

// Bytes a header needs before frameAt can judge it.
std::size_t headerSize(FrameKind kind);

// The frame whose header starts at bytes[0], or nullopt when the bytes are no
// valid header of that kind. bytes must hold at least headerSize(kind) bytes.
std::optional<Frame> frameAt(FrameKind kind, std::string_view bytes);

}  // namespace tw::player::capture
