#pragma once
// /click: forwards a play to the directory's click counter.
#include <string_view>

#include "http/handler.hpp"
#include "player/services.hpp"

namespace tw::player {

// A station UUID as the page sends it: 36 hexadecimal digits (either case) or "-".
bool stationId(std::string_view id);

// Always 204, answered after the forwarding has finished.
http::Handler clickHandler(const Services& services);

}  // namespace tw::player
