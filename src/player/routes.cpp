#include "player/routes.hpp"

#include <memory>

#include "player/beat_route.hpp"
#include "player/brand_route.hpp"
#include "player/capture/track_routes.hpp"
#include "player/click_route.hpp"
#include "player/hls_library_route.hpp"
#include "player/hls_route.hpp"
#include "player/image_route.hpp"
#include "player/metadata_route.hpp"
#include "player/page_route.hpp"
#include "player/state_route.hpp"
#include "player/stations_route.hpp"
#include "player/stream_route.hpp"

namespace tw::player {

void registerRoutes(http::Router& router, const Services& s) {
    // Shared by the media routes that use them; the handlers keep them alive.
    auto nowPlaying = std::make_shared<NowPlaying>();
    auto imageSlots = std::make_shared<ImageSlots>();
    net::Client* media = s.mediaClient;
    ImageOptions images{s.dataDir / "images"};

    router.add("/beat", beatHandler(s));
    router.add("/stations", stationsHandler(s));
    router.add("/state", stateHandler(s));
    capture::Store* captures = s.captures;
    router.add("/stream", [media, nowPlaying, captures](http::ResponseWriter& w, http::Request& r) {
        if (!media) return http::plainError(w, 502, "Stream unavailable");
        streamV3(w, r, *media, *nowPlaying, captures);
    });
    router.add("/metadata", metadataRoute(nowPlaying));
    router.add("/hls", [media](http::ResponseWriter& w, http::Request& r) {
        if (!media) return http::plainError(w, 502, "Stream unavailable");
        hlsProxy(w, r, *media);
    });
    router.add("/hls.min.js", hlsLibrary(s));
    router.add("/image", [media, imageSlots, images](http::ResponseWriter& w, http::Request& r) {
        if (!media) return http::plainError(w, 404, "404 page not found");
        imageProxy(w, r, *media, *imageSlots, images);
    });
    router.add("/brand", brand(s));
    router.add("/click", clickHandler(s));
    router.add("/tracks", capture::tracksRoute(captures));
    router.add("/track", capture::trackRoute(captures));
    router.add("/", pageHandler());
}

}  // namespace tw::player
