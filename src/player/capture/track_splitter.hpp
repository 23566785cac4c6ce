#pragma once
// Splits the audio of one stream into tracks where its title changes. The
// track that runs when the stream starts has begun before we joined; every
// later one starts on a title change, and a track counts as finished only
// when the next title change ends it.
#include <optional>
#include <string>
#include <string_view>

#include "player/capture/frame_aligner.hpp"

namespace tw::player::capture {

// Where the splitter's tracks go. A false answer means the running track is
// not kept: its further bytes are skipped until the next title change.
class TrackSink {
  public:
    virtual ~TrackSink() = default;
    // A new running track.
    virtual bool begin(std::string_view title, bool joinedLate) = 0;
    // The running track's title became known (the first title of a stream).
    virtual void retitle(std::string_view title) = 0;
    // Bytes of the running track, with the audio seconds it holds so far
    // when its frames are followed.
    virtual bool bytes(std::string_view data, std::optional<double> seconds) = 0;
    // The running track ends: finished at a title change, or cut off.
    virtual void end(bool finished) = 0;
};

class TrackSplitter {
  public:
    TrackSplitter(FrameKind kind, TrackSink& sink);

    void audio(std::string_view bytes);
    void title(const std::string& title);
    // The stream has ended or its capture stops: the running track is cut
    // off and nothing more is split.
    void cutOff();
    // The sink has let the running track go.
    void dropRunning() { running_ = false; }

  private:
    void begin(const std::string& title, bool joinedLate);
    void pass(std::string& out);

    FrameKind kind_;
    TrackSink& sink_;
    std::optional<std::string> title_;
    bool running_ = false;
    bool over_ = false;
    std::optional<FrameAligner> aligner_;
    std::string out_;
};

}  // namespace tw::player::capture
