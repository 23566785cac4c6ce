#pragma once
// /hls?url=: HLS playlists fetched, checked and rewritten to point back at
// this route; segments, keys and init sections relayed as bounded streams.
#include <string_view>

#include "http/handler.hpp"
#include "net/client.hpp"

namespace tw::player {

inline constexpr std::size_t kMaxPlaylistBytes = 2 * 1024 * 1024;
inline constexpr std::int64_t kMaxSegmentBytes = 64 * 1024 * 1024;

// Playlist or not, from the first bytes, the upstream type and the final URL.
bool looksLikePlaylist(std::string_view firstBytes, std::string_view contentType,
                       std::string_view finalUrl);

void hlsProxy(http::ResponseWriter& w, http::Request& r, net::Client& media);

http::Handler hlsRoute(net::Client& media);

}  // namespace tw::player
