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
        // Each read is passed on as soon as it returns, so the relay adds no
        // wait of its own; a read never reaches past the next metadata block.
        for (std::int64_t remaining = interval; remaining > 0;) {
            auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kAudioBuffer));
            auto got = src.read(std::span<char>(audio.get(), want));
            if (!got) return got.error();
            if (*got == 0) continue;
            Status st = dst.write(std::string_view(audio.get(), *got));
            if (!st) return st;
            remaining -= static_cast<std::int64_t>(*got);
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
