#pragma once
// /stream?url=&id=: a live station relayed with its ICY metadata removed and
// its titles recorded under the connection id; with a capture store, its
// recent tracks are kept for saving too (not when the query has capture=0).
// Titles that are not UTF-8 are read as guess= says (Latin-1 without it);
// enc= reads every title in that charset (platform/text_decode.hpp).
#include "http/handler.hpp"
#include "net/client.hpp"
#include "player/capture/store.hpp"
#include "player/now_playing.hpp"

namespace tw::player {

void streamV3(http::ResponseWriter& w, http::Request& r, net::Client& media, NowPlaying& store,
              capture::Store* captures = nullptr);

http::Handler streamRoute(net::Client& media, NowPlaying& store,
                          capture::Store* captures = nullptr);

}  // namespace tw::player
