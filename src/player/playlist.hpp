#pragma once
// HLS playlist rewriting: every address in a playlist is pointed back at
// the local /hls relay.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tw::player {

inline constexpr std::size_t kMaxPlaylistLine = 1024 * 1024;

// "hls?url=" + the query-escaped absolute address of ref resolved against
// base; an error when ref does not parse or the result is not an acceptable
// http(s) address.
Result<std::string> relayAddress(std::string_view ref, std::string_view base);

// Rewrites URI attributes of tag lines and every URI line against base (the
// playlist's final address). Output lines end in a single line feed and are
// trimmed. Fails with "Protected stream" for key tags other than plain
// AES-128 with the identity key format, with the resolver's error for an
// unusable address, and for a line of 1 MiB or more.
Result<std::string> rewritePlaylist(std::string_view body, std::string_view base);

}  // namespace tw::player
