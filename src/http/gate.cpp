#include "http/gate.hpp"

#include "core/strings.hpp"

namespace tw::http {

void setSecurityHeaders(Headers& h) {
    h.set("X-Content-Type-Options", "nosniff");
    h.set("Referrer-Policy", "no-referrer");
    h.set("Content-Security-Policy",
          "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; img-src "
          "'self' data:; media-src 'self' blob:; worker-src 'self' blob:; object-src 'none'; "
          "frame-ancestors 'none'");
}

namespace {

// A refused request ends its connection: a client without the token must
// not hold one of the server's connections through keep-alive.
void refuse(ResponseWriter& w, int status, const char* message) {
    w.header().set("Connection", "close");
    plainError(w, status, message);
}

}  // namespace

Handler makeGate(std::string listenerAddress, std::string tokenPath, Handler router) {
    std::string origin = "http://" + listenerAddress;
    std::string strip = tokenPath.substr(0, tokenPath.size() - 1);
    return [address = std::move(listenerAddress), tokenPath = std::move(tokenPath),
            origin = std::move(origin), strip = std::move(strip),
            router = std::move(router)](ResponseWriter& w, Request& r) {
        if (r.host != address || !startsWith(r.path, tokenPath)) {
            refuse(w, 404, "404 page not found");
            return;
        }
        // Two Origin headers are refused whatever they say: a reader that
        // looks at only one of them could be shown an empty one first.
        auto origins = r.headers.all("Origin");
        if (origins.size() > 1 ||
            (origins.size() == 1 && !origins.front().empty() && origins.front() != origin)) {
            refuse(w, 403, "Forbidden");
            return;
        }
        setSecurityHeaders(w.header());
        // Strip from the decoded and the escaped path alike: a token written
        // with escapes fails here.
        Request inner = r;
        inner.path = r.path.substr(strip.size());
        if (!r.rawPath.empty()) {
            if (!startsWith(r.rawPath, strip)) {
                refuse(w, 404, "404 page not found");
                return;
            }
            inner.rawPath = r.rawPath.substr(strip.size());
        }
        router(w, inner);
    };
}

}  // namespace tw::http
