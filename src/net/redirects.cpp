#include "net/redirects.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "core/strings.hpp"

namespace tw::net {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Status checkRedirect(const RedirectPolicy& policy, std::size_t sent, std::string_view next) {
    if (sent >= policy.maxRequests) return Error{policy.tooMany};
    if (policy.validateEachHop) {
        if (auto v = validURL(next); !v) return v.error();
    }
    return {};
}

Result<std::string> resolveLocation(std::string_view base, std::string_view location) {
    std::string wireBase = wireURL(base), wireLoc = wireURL(location);
    auto b = boost::urls::parse_uri(wireBase);
    auto r = boost::urls::parse_uri_reference(wireLoc);
    if (!b || !r) return Error{"failed to parse Location header"};
    boost::urls::url dest;
    if (auto rc = boost::urls::resolve(*b, *r, dest); !rc)
        return Error{"failed to parse Location header"};
    return std::string(dest.buffer());
}

OutRequest nextRequest(const OutRequest& prev, int status, std::string next) {
    OutRequest out = prev;
    out.url = std::move(next);
    if (((status == 301 || status == 302) && prev.method != "GET" && prev.method != "HEAD") ||
        (status == 303 && prev.method != "HEAD"))
        out.method = "GET";
    auto a = validURL(prev.url), b = validURL(out.url);
    if (!a || !b || toLower(a->host) != toLower(b->host)) {
        for (const char* name : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"})
            out.headers.remove(name);
    }
    return out;
}

}  // namespace tw::net
