#pragma once
// /stream?url=&id=: a live station relayed with its ICY metadata removed and
// its titles recorded under the connection id.
#include "http/handler.hpp"
#include "net/client.hpp"
#include "player/now_playing.hpp"

namespace tw::player {

void streamV3(http::ResponseWriter& w, http::Request& r, net::Client& media, NowPlaying& store);

http::Handler streamRoute(net::Client& media, NowPlaying& store);

}  // namespace tw::player
