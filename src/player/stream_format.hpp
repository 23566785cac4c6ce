#pragma once
// What the stream relay reads from the station's response header.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tw::player {

// The icy-metaint value as a base-10 integer with an optional sign and
// nothing else; nullopt when it does not parse.
std::optional<std::int64_t> parseMetaInt(std::string_view value);

// True for the stream types the audio element is given: audio/*,
// application/octet-stream and application/ogg (tested on the parsed type).
bool acceptedStreamType(std::string_view contentType);

}  // namespace tw::player
