/*
 * Ties each path to its handler, giving every factory either the whole Services or just the
 * members it needs. Some handlers, such as the station search, keep a reference to the Services
 * passed in, so that object itself, not only what it refers to, must stay alive.
 */
#include "player/routes.hpp"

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
#include "player/station_lookup_route.hpp"
#include "player/stations_route.hpp"
#include "player/stream_route.hpp"

namespace tw::player {

void registerRoutes(http::Router& router, const Services& s) {
    router.add("/beat", beatHandler(s));
    router.add("/stations", stationsHandler(s));
    router.add("/stations/byid", stationLookupHandler(s));
    router.add("/state", stateHandler(s));
    // captures may be null, here and for the two track routes below.
    router.add("/stream", streamRoute(s.mediaClient, s.nowPlaying, s.captures));
    router.add("/metadata", metadataRoute(s.nowPlaying));
    router.add("/hls", hlsRoute(s.mediaClient));
    router.add("/hls.min.js", hlsLibrary(s));
    router.add("/image", imageRoute(s.mediaClient, s.imageSlots,
                                    ImageOptions{s.dataDir / "images", s.imageFetchTimeout}));
    router.add("/brand", brand(s));
    router.add("/click", clickHandler(s));
    router.add("/tracks", capture::tracksRoute(s.captures));
    router.add("/track", capture::trackRoute(s.captures));
    // The choice between page files and the built-in page is made once, at registration, not for
    // each request.
    router.add("/", s.pageFiles ? pageHandler(s.pageFiles) : pageHandler());
}

}  // namespace tw::player
