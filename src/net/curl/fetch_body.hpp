#pragma once
// A GET whose whole body is wanted in memory (the setup program's
// downloads): curl follows redirects itself, the final answer's status is
// known before any of its body is kept, and the body is held up to a limit.
#include <chrono>
#include <cstddef>
#include <string>

#include "core/result.hpp"
#include "net/curl/easy.hpp"

namespace tw::net::curl {

struct FetchOptions {
    std::size_t limit = 0;  // body bytes at most; exactly limit is fine
    long maxRedirects = 10;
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
// limit is a tooLarge error; transport failures carry curl's text.
Result<FetchedBody> fetchBody(Easy& easy, const std::string& url, const FetchOptions& opts);

}  // namespace tw::net::curl
