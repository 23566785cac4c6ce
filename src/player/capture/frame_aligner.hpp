#pragma once
// Cuts the start of a saved track to its first whole frame and measures its
// length by the frames that pass. A track begins wherever a title change
// fell in the stream, usually inside a frame, and a player that starts on a
// broken frame may stumble or refuse the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "player/capture/frames.hpp"

namespace tw::player::capture {

class FrameAligner {
  public:
    // Bytes searched for a first frame; a track without one by then is kept as it came.
    static constexpr std::size_t kSearchLimit = 64 * 1024;

    explicit FrameAligner(FrameKind kind);

    // Takes the track's next bytes and appends to out what the saved track
    // keeps; bytes may be held back until a frame start is certain.
    void feed(std::string_view in, std::string& out);
    // The track has ended: appends what is still held back.
    void finish(std::string& out);
    // Seconds of audio in the whole frames passed on so far; nullopt when the
    // bytes are not followed frame by frame.
    std::optional<double> seconds() const;

  private:
    enum class Phase { seeking, framed, raw };
    void seek(std::string& out);
    void walk(std::string_view in);

    FrameKind kind_;
    Phase phase_;
    std::string held_;  // seeking: bytes before a confirmed frame start
    std::size_t searchFrom_ = 0;
    std::string header_;    // framed: a header split between two feeds
    std::size_t skip_ = 0;  // framed: bytes left of the current frame
    Frame frame_;           // framed: the current frame
    std::uint32_t family_ = 0;
    int rate_ = 0;
    std::int64_t samples_ = 0;       // of the whole frames passed
    std::uint64_t framedBytes_ = 0;  // bytes of those frames
    std::uint64_t passed_ = 0;       // every byte passed on
    bool lost_ = false;              // the frames stopped lining up
};

}  // namespace tw::player::capture
