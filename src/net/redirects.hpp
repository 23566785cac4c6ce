#pragma once
// How a client follows redirect answers.
#include <cstddef>
#include <string>
#include <string_view>

#include "net/client.hpp"

namespace tw::net {

struct RedirectPolicy {
    // The redirect answer that arrives once this many requests have been
    // sent in the exchange ends it with tooMany.
    std::size_t maxRequests = 10;
    std::string tooMany;
    // Apply validURL to each new address before following it.
    bool validateEachHop = false;
};

bool isRedirect(int status);

// The redirect check: nothing (follow) or the error that ends the exchange.
Status checkRedirect(const RedirectPolicy& policy, std::size_t sent, std::string_view next);

// The address a Location value points to, resolved against the current one.
Result<std::string> resolveLocation(std::string_view base, std::string_view location);

// The request for the next hop: the method becomes GET after 301/302 (for
// anything but GET/HEAD) and 303 (for anything but HEAD); credentials are
// not carried to another host.
OutRequest nextRequest(const OutRequest& prev, int status, std::string next);

}  // namespace tw::net
