#pragma once
// De-interleaving of an ICY stream: audio runs of N bytes, each followed by
// a length byte L and a metadata block of 16 * L bytes.
#include <cstdint>
#include <functional>
#include <string>

#include "core/io.hpp"
#include "player/now_playing.hpp"

namespace tw::player {

inline constexpr std::int64_t kMaxMetaInterval = 16 * 1024 * 1024;

using TitleCallback = std::function<void(const std::string& title)>;

// Copies only the audio of src to dst and passes every title found in a
// metadata block to onTitle, read as charset says. Runs until a read or write fails (the end of the
// stream included) and returns that error; "Invalid metadata interval" when
// interval is not in 1 .. 16 MiB, before anything is read.
Status copyICY(ByteWriter& dst, ByteReader& src, std::int64_t interval,
               const TitleCallback& onTitle, const TitleCharset& charset = {});

}  // namespace tw::player
