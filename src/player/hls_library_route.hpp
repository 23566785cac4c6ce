#pragma once
#include "http/handler.hpp"
#include "player/services.hpp"

namespace tw::player {

// hls.min.js from the executable's folder, with full static-file semantics.
http::Handler hlsLibrary(const Services& services);

}  // namespace tw::player
