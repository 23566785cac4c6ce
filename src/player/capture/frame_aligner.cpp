#include "player/capture/frame_aligner.hpp"

namespace tw::player::capture {

FrameAligner::FrameAligner(FrameKind kind)
    : kind_(kind), phase_(kind == FrameKind::none ? Phase::raw : Phase::seeking) {}

void FrameAligner::feed(std::string_view in, std::string& out) {
    if (phase_ == Phase::seeking) {
        held_.append(in);
        seek(out);
        return;
    }
    if (phase_ == Phase::framed) walk(in);
    out.append(in);
    passed_ += in.size();
}

// A frame start counts once the next frame's header follows right where the
// first one says it ends: a lone sync pattern inside audio data is common.
void FrameAligner::seek(std::string& out) {
    std::size_t hs = headerSize(kind_);
    std::string_view held(held_);
    for (std::size_t i = searchFrom_; i + hs <= held.size(); ++i) {
        auto first = frameAt(kind_, held.substr(i));
        if (!first) continue;
        std::size_t next = i + first->length;
        if (next + hs > held.size()) {
            searchFrom_ = i;  // wait for more bytes
            if (held.size() > kSearchLimit) break;
            return;
        }
        auto second = frameAt(kind_, held.substr(next));
        if (!second || second->family != first->family) continue;
        phase_ = Phase::framed;
        family_ = first->family;
        rate_ = first->sampleRate;
        std::string_view kept = held.substr(i);
        walk(kept);
        out.append(kept);
        passed_ += kept.size();
        held_.clear();
        return;
    }
    if (held.size() + 1 > kSearchLimit) {
        phase_ = Phase::raw;
        out.append(held_);
        passed_ += held_.size();
        held_.clear();
        return;
    }
    searchFrom_ = held.size() >= hs ? held.size() - hs + 1 : 0;
}

void FrameAligner::walk(std::string_view in) {
    std::size_t hs = headerSize(kind_);
    while (!in.empty() && !lost_) {
        if (skip_ > 0) {
            std::size_t n = std::min(skip_, in.size());
            in.remove_prefix(n);
            skip_ -= n;
            if (skip_ == 0) {
                samples_ += frame_.samples;
                framedBytes_ += frame_.length;
            }
            continue;
        }
        std::size_t n = std::min(hs - header_.size(), in.size());
        header_.append(in.substr(0, n));
        in.remove_prefix(n);
        if (header_.size() < hs) return;
        auto f = frameAt(kind_, header_);
        header_.clear();
        if (!f || f->family != family_) {
            lost_ = true;
            return;
        }
        frame_ = *f;
        skip_ = f->length - hs;
    }
}

void FrameAligner::finish(std::string& out) {
    if (phase_ != Phase::seeking) return;
    // Too short to confirm a frame: keep it from its first plausible header.
    std::size_t hs = headerSize(kind_);
    std::string_view held(held_);
    std::size_t from = 0;
    for (std::size_t i = 0; i + hs <= held.size(); ++i)
        if (frameAt(kind_, held.substr(i))) {
            from = i;
            break;
        }
    out.append(held.substr(from));
    passed_ += held.size() - from;
    held_.clear();
    phase_ = Phase::raw;
}

std::optional<double> FrameAligner::seconds() const {
    if (framedBytes_ == 0 || rate_ == 0) return std::nullopt;
    double framed = double(samples_) / rate_;
    // Past a break in the frames the rest is taken to run at the same rate.
    if (lost_) return framed * double(passed_) / double(framedBytes_);
    return framed;
}

}  // namespace tw::player::capture
