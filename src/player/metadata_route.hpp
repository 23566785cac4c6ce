#pragma once
// /metadata?id=: the title the now-playing store holds for a connection id.
#include <string>
#include <string_view>

#include "http/handler.hpp"
#include "player/now_playing.hpp"

namespace tw::player {

// {"title":"..."} plus a line feed, with <, >, &, U+2028 and U+2029 escaped
// so the text is safe inside HTML as well.
std::string titleJson(std::string_view title);

http::Handler metadataRoute(const NowPlaying& store);

}  // namespace tw::player
