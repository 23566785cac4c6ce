#pragma once
// A GET whose whole body is wanted in memory (the setup program's
// downloads): curl follows redirects itself, the final answer's status is
// known before any of its body is kept, and the body is held up to a limit.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "net/curl/easy.hpp"

namespace tw::net::curl {

// An IPv4 (4 bytes) or IPv6 (16 bytes) address in network order: true when
// it may be connected to.
using AddressCheck = std::function<bool(const std::vector<unsigned char>& ip)>;

struct FetchOptions {
    std::size_t limit = 0;  // body bytes at most; exactly limit is fine
    long maxRedirects = 10;
    RedirectSchemes redirects = RedirectSchemes::httpsOnly;
    // Applied to every address curl is about to connect to, each redirect's
    // too; a refused address costs no connection attempt. When set, the
    // request goes direct, never through a proxy, so that the address
    // checked is the one connected. Empty: any address, and curl's proxy
    // settings from the environment.
    AddressCheck allowAddress{};
    std::chrono::milliseconds timeout{0};         // whole request; 0 = none
    std::chrono::milliseconds connectTimeout{0};  // 0 = curl's default
    std::string caFile;                           // "" = the system's authorities
};

struct FetchedBody {
    int status = 0;        // of the final answer
    std::string body;      // empty unless status is 200
    std::string finalUrl;  // after redirects
};

// Runs on easy after resetting its options (its connections stay for reuse).
// A final status other than 200 is a result, not an error; a body beyond the
// limit is a tooLarge error; no address that allowAddress accepts is a
// refused error ("No public endpoint available"); other transport failures
// carry curl's text.
Result<FetchedBody> fetchBody(Easy& easy, const std::string& url, const FetchOptions& opts);

}  // namespace tw::net::curl
