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

Handler makeGate(std::string listenerAddress, std::string tokenPath, Handler router) {
    std::string origin = "http://" + listenerAddress;
    std::string strip = tokenPath.substr(0, tokenPath.size() - 1);
    return [address = std::move(listenerAddress), tokenPath = std::move(tokenPath),
            origin = std::move(origin), strip = std::move(strip),
            router = std::move(router)](ResponseWriter& w, Request& r) {
        if (r.host != address || !startsWith(r.path, tokenPath)) {
            plainError(w, 404, "404 page not found");
            return;
        }
        auto o = r.headers.get("Origin");
        if (o && !o->empty() && *o != origin) {
            plainError(w, 403, "Forbidden");
            return;
        }
        setSecurityHeaders(w.header());
        // Strip from the decoded and the escaped path alike: a token written
        // with escapes fails here.
        Request inner = r;
        inner.path = r.path.substr(strip.size());
        if (!r.rawPath.empty()) {
            if (!startsWith(r.rawPath, strip)) {
                plainError(w, 404, "404 page not found");
                return;
            }
            inner.rawPath = r.rawPath.substr(strip.size());
        }
        router(w, inner);
    };
}

}  // namespace tw::http
