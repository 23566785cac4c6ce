#include "player/copy_icy.hpp"

#include <algorithm>

#include "player/now_playing.hpp"

namespace tw::player {

namespace {

// Takes the wire bytes in pieces of any size and writes the audio of each
// piece on before it returns, so that the relay adds no wait of its own; a
// write never reaches past the next metadata block.
class IcyDemux : public ByteWriter {
  public:
    IcyDemux(ByteWriter& audio, std::int64_t interval, const TitleCallback& onTitle,
             const TitleCharset& charset)
        : audio_(audio),
          interval_(interval),
          onTitle_(onTitle),
          charset_(charset),
          audioLeft_(interval) {}

    Status write(std::string_view wire) override {
        while (!wire.empty()) {
            if (audioLeft_ > 0) {
                auto n = static_cast<std::size_t>(
                    std::min<std::int64_t>(audioLeft_, std::int64_t(wire.size())));
                if (auto st = audio_.write(wire.substr(0, n)); !st) return st;
                audioLeft_ -= std::int64_t(n);
                wire.remove_prefix(n);
            } else if (blockLeft_ == 0) {
                blockLeft_ = 16 * static_cast<std::size_t>(static_cast<unsigned char>(wire[0]));
                wire.remove_prefix(1);
                block_.clear();
                if (blockLeft_ == 0) audioLeft_ = interval_;
            } else {
                std::size_t n = std::min(blockLeft_, wire.size());
                block_.append(wire.substr(0, n));
                blockLeft_ -= n;
                wire.remove_prefix(n);
                if (blockLeft_ == 0) {
                    audioLeft_ = interval_;
                    if (auto title = trackTitle(block_, charset_); title && onTitle_)
                        onTitle_(*title);
                }
            }
        }
        return {};
    }

  private:
    ByteWriter& audio_;
    const std::int64_t interval_;
    const TitleCallback& onTitle_;
    const TitleCharset charset_;
    // Audio bytes before the next length byte; once none are left, the
    // bytes of the metadata block still to come (none: the length byte is next).
    std::int64_t audioLeft_;
    std::size_t blockLeft_ = 0;
    std::string block_;  // the metadata block read so far
};

}  // namespace

Status copyICY(ByteWriter& dst, ByteReader& src, std::int64_t interval,
               const TitleCallback& onTitle, const TitleCharset& charset) {
    if (interval <= 0 || interval > kMaxMetaInterval) return Error{"Invalid metadata interval"};
    constexpr std::size_t kAudioBuffer = 16 * 1024;
    IcyDemux demux(dst, interval, onTitle, charset);
    return src.writeTo(demux, kAudioBuffer);
}

}  // namespace tw::player
