#include "player/click_route.hpp"

#include <string>

#include "player/directory_api.hpp"

namespace tw::player {

bool stationId(std::string_view id) {
    if (id.size() != 36) return false;
    for (char c : id) {
        bool ok =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
        if (!ok) return false;
    }
    return true;
}

http::Handler clickHandler(const Services& services) {
    return [&services](http::ResponseWriter& w, http::Request& r) {
        std::string id = r.query("id");
        // The directory counts the click; its answer does not matter to the page.
        if (stationId(id)) (void)api(services, r.context, "/json/url/" + id);
        w.writeHeader(204);
    };
}

}  // namespace tw::player
