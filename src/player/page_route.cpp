/*
 * Serves the page and its script through two handlers that differ in where the bytes come from:
 * built into the program, or supplied by a callback at each request. Both turn the path into a
 * fixed file name, answer 404 when there is none, and share one sender.
 */
#include "player/page_route.hpp"

#include <string>
#include <utility>

#include "util/mime_ext.hpp"
#include "web/web.hpp"

namespace tw::player {

namespace {

// "index.html" for "/", "app.js" for "/app.js", "" for every other path.
std::string_view pageFile(std::string_view path) {
    // Exact matches only, so "/index.html" yields an empty name and a 404.
    if (path == "/app.js") return "app.js";
    if (path == "/") return "index.html";
    return {};
}

void send(http::ResponseWriter& w, std::string_view body, std::string_view name) {
    w.header().set("Content-Type", typeByExtension(extensionOf(name)));
    // Known up front, so the answer is not chunked and HEAD tells the size.
    w.header().set("Content-Length", std::to_string(body.size()));
    (void)w.write(body);
}

}  // namespace

http::Handler pageHandler() {
    return [](http::ResponseWriter& w, http::Request& r) {
        std::string_view name = pageFile(r.path);
        if (name.empty()) {
            http::plainError(w, 404, "404 page not found");
            return;
        }
        send(w, name == "app.js" ? web::appJs() : web::indexHtml(), name);
    };
}

http::Handler pageHandler(PageFiles files) {
    return [files = std::move(files)](http::ResponseWriter& w, http::Request& r) {
        std::string_view name = pageFile(r.path);
        std::optional<std::string> body;
        // The callback sees only the two fixed names, never text from the request path.
        if (!name.empty()) body = files(name);
        // Tests for a missing file, not an empty one: an empty body is still sent, with length 0.
        if (!body) {
            http::plainError(w, 404, "404 page not found");
            return;
        }
        send(w, *body, name);
    };
}

}  // namespace tw::player
