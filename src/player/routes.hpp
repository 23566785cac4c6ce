#pragma once
#include "http/router.hpp"
#include "player/services.hpp"

namespace tw::player {

// Registers every route in its fixed order. The handlers refer to services,
// which must outlive the router.
void registerRoutes(http::Router& router, const Services& services);

}  // namespace tw::player
