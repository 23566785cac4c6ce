#include "player/copy_icy.hpp"

#include <algorithm>
#include <memory>

#include "player/now_playing.hpp"

namespace tw::player {

Status copyICY(ByteWriter& dst, ByteReader& src, std::int64_t interval,
               const TitleCallback& onTitle) {
    if (interval <= 0 || interval > kMaxMetaInterval) return Error{"Invalid metadata interval"};
    constexpr std::size_t kAudioBuffer = 16 * 1024;
    // Left uninitialised: only what a read fills is ever touched.
    std::unique_ptr<char[]> audio(new char[kAudioBuffer]);
    char length = 0;
    for (;;) {
        for (std::int64_t remaining = interval; remaining > 0;) {
            auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kAudioBuffer));
            FullRead got = readFull(src, std::span<char>(audio.get(), want));
            // Audio that arrived before a failure is still delivered.
            if (got.count > 0) {
                Status st = dst.write(std::string_view(audio.get(), got.count));
                if (!st) return st;
                remaining -= static_cast<std::int64_t>(got.count);
            }
            if (got.error) return *got.error;
        }
        FullRead lenRead = readFull(src, std::span<char>(&length, 1));
        if (lenRead.error) return *lenRead.error;
        std::size_t blockSize = 16 * static_cast<std::size_t>(static_cast<unsigned char>(length));
        if (blockSize == 0) continue;
        std::string block(blockSize, '\0');
        FullRead blockRead = readFull(src, std::span<char>(block.data(), block.size()));
        if (blockRead.error) return *blockRead.error;
        if (auto title = trackTitle(block); title && onTitle) onTitle(*title);
    }
}

}  // namespace tw::player
