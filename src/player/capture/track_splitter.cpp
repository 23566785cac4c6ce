#include "player/capture/track_splitter.hpp"

namespace tw::player::capture {

TrackSplitter::TrackSplitter(FrameKind kind, TrackSink& sink) : kind_(kind), sink_(sink) {
    begin("", true);
}

void TrackSplitter::begin(const std::string& title, bool joinedLate) {
    aligner_.emplace(kind_);
    running_ = sink_.begin(title, joinedLate);
}

void TrackSplitter::pass(std::string& out) {
    if (out.empty()) return;
    if (!sink_.bytes(out, aligner_->seconds())) running_ = false;
    out.clear();
}

void TrackSplitter::audio(std::string_view bytes) {
    if (!running_) return;
    aligner_->feed(bytes, out_);
    pass(out_);
}

void TrackSplitter::title(const std::string& title) {
    if (over_) return;
    if (!title_) {
        // The first title names the track we joined; it changes nothing.
        title_ = title;
        if (running_) sink_.retitle(title);
        return;
    }
    // Stations repeat the title in later blocks; only a new one splits.
    if (title == *title_) return;
    title_ = title;
    if (running_) {
        aligner_->finish(out_);
        pass(out_);
        if (running_) sink_.end(true);
    }
    begin(title, false);
}

void TrackSplitter::cutOff() {
    if (running_) sink_.end(false);
    running_ = false;
    over_ = true;
}

}  // namespace tw::player::capture
