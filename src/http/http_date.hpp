#pragma once
// Dates in HTTP header fields.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tw::http {

using FileTime = std::chrono::system_clock::time_point;

// IMF-fixdate in GMT ("Sun, 06 Nov 1994 08:49:37 GMT"); sub-seconds dropped.
std::string httpDate(FileTime t);

// Parses the three forms HTTP allows: IMF-fixdate, the obsolete RFC 850 form
// ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994").
std::optional<std::chrono::sys_seconds> parseHttpDate(std::string_view text);

}  // namespace tw::http
