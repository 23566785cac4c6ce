#include "player/page_route.hpp"

#include <string>

#include "util/mime_ext.hpp"
#include "web/web.hpp"

namespace tw::player {

http::Handler pageHandler() {
    return [](http::ResponseWriter& w, http::Request& r) {
        std::string_view body;
        std::string_view ext;
        if (r.path == "/app.js") {
            body = web::appJs();
            ext = ".js";
        } else if (r.path == "/") {
            body = web::indexHtml();
            ext = ".html";
        } else {
            http::plainError(w, 404, "404 page not found");
            return;
        }
        w.header().set("Content-Type", typeByExtension(ext));
        // Known up front, so the answer is not chunked and HEAD tells the size.
        w.header().set("Content-Length", std::to_string(body.size()));
        (void)w.write(body);
    };
}

}  // namespace tw::player
