/*
 * Dispatches a request to the handler registered for exactly its path. serve() first compares the
 * path with its cleaned form and redirects when they differ, so handlers see only normalised
 * paths. It then searches the routes in order, falling back to the "/" route and finally to a 404.
 */
#include "http/router.hpp"

#include "core/strings.hpp"

namespace tw::http {

namespace {

// Escapes a decoded path for a Location header the way URL serialisers do.
std::string escapePath(std::string_view p) {
    // "?" and "%" are not kept, so one that belongs to the decoded path cannot start a query or
    // pose as an escape in the Location.
    static constexpr ByteSet keep = kAsciiAlnum | ByteSet("-._~!$&'()*+,;=:@/");
    return percentEncode(p, keep);
}

std::string htmlEscape(std::string_view s) {
    return escapeChars(
        s, {{'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'"', "&#34;"}, {'\'', "&#39;"}});
}

}  // namespace

std::string cleanPath(std::string_view p) {
    if (p.empty()) return "/";
    bool rooted = p.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    // The bound includes p.size(), where a trailing slash yields one last empty segment that is
    // skipped; i then moves past the end and the loop stops.
    while (i <= p.size()) {
        auto j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        std::string_view seg = p.substr(i, j - i);
        i = j + 1;
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            // A rooted path cannot climb above its root: in "/a/../../b" the first ".." removes
            // "a", the second is dropped, and "/b" remains.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!rooted)
                parts.push_back(seg);
            continue;
        }
        parts.push_back(seg);
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out.push_back('/');
        out.append(parts[k]);
    }
    if (out.empty()) out = ".";
    // The mux keeps a trailing slash, and every path here is rooted.
    if (p.back() == '/' && out != "/") out.push_back('/');
    if (out.front() != '/') out.insert(out.begin(), '/');
    return out;
}

void Router::add(std::string path, Handler handler) {
    routes_.emplace_back(std::move(path), std::move(handler));
}

void Router::serve(ResponseWriter& w, Request& r) const {
    std::string clean = cleanPath(r.path);
    if (clean != r.path) {
        std::string loc = escapePath(clean);
        // The query was never decoded, so it is appended without escaping it again.
        if (!r.rawQuery.empty()) loc += "?" + r.rawQuery;
        w.header().set("Location", loc);
        w.header().set("Content-Type", "text/html; charset=utf-8");
        w.writeHeader(301);
        if (r.method != "HEAD")
            (void)w.write("<a href=\"" + htmlEscape(loc) + "\">Moved Permanently</a>.\n");
        return;
    }
    const Handler* fallback = nullptr;
    for (const auto& [path, h] : routes_) {
        if (path == "/") {
            fallback = &h;
            // Only remembered, so an exact match registered after "/" still wins; a request for
            // "/" itself is also served through the fallback.
            continue;
        }
        if (path == r.path) {
            h(w, r);
            return;
        }
    }
    if (fallback) {
        (*fallback)(w, r);
        return;
    }
    plainError(w, 404, "404 page not found");
}

std::vector<std::string> Router::paths() const {
    std::vector<std::string> out;
    for (const auto& [p, h] : routes_) out.push_back(p);
    return out;
}

}  // namespace tw::http
