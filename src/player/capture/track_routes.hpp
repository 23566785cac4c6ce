#pragma once
// /tracks?id= lists the recent tracks of a stream (the connection id that
// /stream and /metadata share); /track?id=&track= downloads one of them.
#include "http/handler.hpp"
#include "player/capture/store.hpp"

namespace tw::player::capture {

// The JSON answer of /tracks for these tracks.
std::string tracksJson(const std::vector<SavedTrack>& tracks);

// Without a store every stream is unknown.
http::Handler tracksRoute(const Store* store);
http::Handler trackRoute(const Store* store);

}  // namespace tw::player::capture
