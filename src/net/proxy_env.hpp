#pragma once
// Proxy choice of the directory client: HTTP_PROXY, HTTPS_PROXY and NO_PROXY
// (or their lower-case forms) and nothing else.
#include <functional>
#include <string>

#include "net/client.hpp"

namespace tw::net {

struct ProxyEnv {
    std::string http;     // proxy for http addresses
    std::string https;    // proxy for https addresses
    std::string noProxy;  // hosts reached directly
};

// Reads the variables through getenv (upper case first, then lower case).
ProxyEnv proxyFromEnv(const std::function<const char*(const char*)>& getenv);

// The proxy address for a request to url, "" for a direct connection.
// Loopback hosts and localhost are always reached directly.
std::string proxyFor(const ProxyEnv& env, const ParsedUrl& url);

}  // namespace tw::net
