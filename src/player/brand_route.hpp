#pragma once
#include "http/handler.hpp"
#include "player/services.hpp"

namespace tw::player {

// The brand image: the first non-empty, readable brand.ico / .png / .jpg /
// .svg in the executable's folder, then in the data directory; read anew on
// every request.
http::Handler brand(const Services& services);

}  // namespace tw::player
