#include "player/routes.hpp"

#include "player/beat_route.hpp"

namespace tw::player {

void registerRoutes(http::Router& router, const Services& s) {
    router.add("/beat", beatHandler(s));
}

}  // namespace tw::player
