// Header and query parsers of the server: media types, image sniffing,
// queries and escapes, byte ranges, HTTP dates and preconditions.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http/byte_range.hpp"
#include "http/http_date.hpp"
#include "http/preconditions.hpp"
#include "http/request.hpp"
#include "util/media_type.hpp"
#include "util/query.hpp"
#include "util/sniff.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    (void)tw::parseMediaType(in);
    (void)tw::sniffImageType(in);

    for (const auto& [k, v] : tw::parseQuery(in)) (void)k, (void)v;
    (void)tw::queryValue(in, "url");
    auto escaped = tw::queryEscape(in);
    auto back = tw::percentDecode(escaped, true);
    if (!back || *back != in) std::abort();  // escaping round-trips
    (void)tw::percentDecode(in, false);

    std::uint64_t fileSize = size * 7 + 1;
    auto ranges = tw::http::parseRange(in, fileSize);
    if (ranges) {
        for (const auto& r : *ranges)
            if (r.length == 0 || r.start + r.length > fileSize || r.start + r.length < r.start)
                std::abort();
    }

    // Round trip through a file time (nanoseconds: about 292 years each way).
    auto date = tw::http::parseHttpDate(in);
    if (date && std::chrono::abs(date->time_since_epoch()) < std::chrono::hours(24 * 365 * 250)) {
        auto text = tw::http::httpDate(tw::http::FileTime(*date));
        auto again = tw::http::parseHttpDate(text);
        if (!again || *again != *date) std::abort();
    }

    // The same bytes as every precondition header at once.
    auto nl = in.find('\n');
    std::string first(in.substr(0, nl));
    std::string rest(nl == std::string_view::npos ? "" : in.substr(nl + 1));
    tw::http::Request r;
    r.method = size % 2 ? "GET" : "HEAD";
    r.headers.add("If-Match", first);
    r.headers.add("If-None-Match", rest);
    r.headers.add("If-Modified-Since", first);
    r.headers.add("If-Unmodified-Since", rest);
    r.headers.add("If-Range", rest);
    r.headers.add("Range", first);
    auto modTime = tw::http::FileTime(std::chrono::seconds(1700000000));
    (void)tw::http::evaluatePreconditions(r, "\"abc-123\"", modTime);
    return 0;
}
