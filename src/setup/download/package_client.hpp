#pragma once
// The setup program's client for the package registry: a fresh libcurl
// handle per request, bounded time, redirects and body size.
#include <chrono>
#include <cstddef>
#include <string>

#include "core/result.hpp"

namespace tw::setup {

struct PackageClient {
    // Whole request: connection, redirects and the body.
    std::chrono::milliseconds timeout{75000};
    // 0 = no separate limit for the connection.
    std::chrono::milliseconds connectTimeout{0};
    // Each to https only.
    long maxRedirects = 10;
    // Certificate authorities to trust, as a PEM file; empty = the system's
    // (as shipped; tests trust their own registry's certificate).
    std::string caFile;
};

// One GET. "HTTP <status>" for a final status other than 200; "Download too
// large" when the body exceeds limit (exactly limit is fine); otherwise the
// body, or the client's own error text.
Result<std::string> packageGet(const PackageClient& client, const std::string& url,
                               std::size_t limit);

}  // namespace tw::setup
