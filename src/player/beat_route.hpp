#pragma once
#include "http/handler.hpp"
#include "player/services.hpp"

namespace tw::player {

// Any method: records a heartbeat and answers 204.
http::Handler beatHandler(const Services& s);

}  // namespace tw::player
