/*
 * Builds a handler that serves one script from disk, or 404 when the executable's folder is
 * unknown.
 */
#include "player/hls_library_route.hpp"

#include "http/static_file.hpp"

namespace tw::player {

http::Handler hlsLibrary(const Services& services) {
    // Copied into the handler, which then no longer depends on services.
    std::filesystem::path exeDir = services.exeDir;
    return [exeDir](http::ResponseWriter& w, http::Request& r) {
        if (exeDir.empty()) {
            http::plainError(w, 404, "404 page not found");
            return;
        }
        w.header().set("Content-Type", "application/javascript");
        http::serveFile(w, r, exeDir / "hls.min.js");
    };
}

}  // namespace tw::player
