/*
 * Answers a title lookup with one uncached JSON object, escaping the stored title.
 */
#include "player/metadata_route.hpp"

#include "util/json_text.hpp"

namespace tw::player {

std::string titleJson(std::string_view title) {
    std::string out = "{\"title\":\"";
    appendJsonEscaped(out, title);
    out += "\"}\n";
    return out;
}

http::Handler metadataRoute(const NowPlaying& store) {
    // The store is held by reference and must outlive the handler.
    return [&store](http::ResponseWriter& w, http::Request& r) {
        // An unknown id gives an empty entry, hence an empty title and not an error.
        trackInfo info = store.lookup(r.query("id"));
        w.header().set("Content-Type", "application/json");
        w.header().set("Cache-Control", "no-store");
        (void)w.write(titleJson(info.Title));
    };
}

}  // namespace tw::player
