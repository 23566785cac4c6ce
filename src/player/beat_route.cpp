/*
 * Answers requests with 204 after calling a copied heartbeat callback, if set.
 */
#include "player/beat_route.hpp"

namespace tw::player {

http::Handler beatHandler(const Services& s) {
    return [beat = s.heartbeat](http::ResponseWriter& w, http::Request&) {
        if (beat) beat();
        w.writeHeader(204);
    };
}

}  // namespace tw::player
