/*
 * Resolves a possibly relative reference against an absolute base, both passed through wireURL
 * first, and trims leading ".." segments from the resulting path.
 */
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "core/strings.hpp"
#include "net/client.hpp"

namespace tw::net {

Result<std::string> resolveReference(std::string_view base, std::string_view ref) {
    std::string wireBase = wireURL(base), wireRef = wireURL(ref);
    auto b = boost::urls::parse_uri(wireBase);
    auto r = boost::urls::parse_uri_reference(wireRef);
    const Error invalid{ErrorKind::protocol, "invalid URI reference"};
    if (!b || !r) return invalid;
    boost::urls::url dest;
    if (!boost::urls::resolve(*b, *r, dest)) return invalid;
    // The parser's dot-segment removal keeps a ".." that climbs above the
    // root ("/../x.ts"); RFC 3986 drops it ("/x.ts").
    std::string_view path = dest.encoded_path();
    // Each step drops one "/..": for "/../../x.ts" skip goes 0, 3, 6 and leaves "/x.ts".
    std::size_t skip = 0;
    while (path.substr(skip) == "/.." || startsWith(path.substr(skip), "/../")) skip += 3;
    if (skip > 0) {
        // A path of just "/.." becomes "/". The rest is copied because path points into dest,
        // which is about to change.
        std::string rest(skip < path.size() ? path.substr(skip) : "/");
        dest.set_encoded_path(rest);
    }
    return std::string(dest.buffer());
}

}  // namespace tw::net
