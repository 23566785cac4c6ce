/*
 * Holds the steps for following one redirect: recognise the status, resolve the Location value,
 * check limit and address, and build the next request from the previous one.
 */
#include "net/redirects.hpp"

#include "core/strings.hpp"

namespace tw::net {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Status checkRedirect(const RedirectPolicy& policy, std::size_t sent, std::string_view next) {
    // With maxRequests at 10, the redirect answering the tenth request is refused, so nine
    // redirects can be followed.
    if (sent >= policy.maxRequests) return Error{policy.tooMany};
    if (policy.validateEachHop) {
        if (auto v = validURL(next); !v) return v.error();
    }
    return {};
}

Result<std::string> resolveLocation(std::string_view base, std::string_view location) {
    auto next = resolveReference(base, location);
    if (!next) return Error{ErrorKind::protocol, "failed to parse Location header"};
    return next;
}

OutRequest nextRequest(const OutRequest& prev, int status, std::string next) {
    OutRequest out = prev;
    out.url = std::move(next);
    if (((status == 301 || status == 302) && prev.method != "GET" && prev.method != "HEAD") ||
        (status == 303 && prev.method != "HEAD"))
        out.method = "GET";
    // An address that validURL rejects counts as another host, so in doubt the credentials are
    // dropped. Host names are compared without regard to case.
    auto a = validURL(prev.url), b = validURL(out.url);
    if (!a || !b || toLower(a->host) != toLower(b->host)) {
        for (const char* name : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"})
            out.headers.remove(name);
    }
    return out;
}

}  // namespace tw::net
