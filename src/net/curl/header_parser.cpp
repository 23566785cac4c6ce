#include "net/curl/header_parser.hpp"

#include <string>

#include "core/strings.hpp"

namespace tw::net::curl {

namespace {

bool statusLine(std::string_view line) {
    return startsWith(line, "HTTP/") || startsWith(line, "ICY ");
}

// The three digits after the first space, or 0.
int statusCode(std::string_view line) {
    std::size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return 0;
    int v = 0;
    for (char c : line.substr(sp + 1, 3)) v = (c >= '0' && c <= '9') ? v * 10 + (c - '0') : -1000;
    return v > 0 ? v : 0;
}

}  // namespace

bool HeaderParser::feed(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (complete_ && !statusLine(line)) return false;  // trailers
    if (statusLine(line)) {
        headers_ = Headers();
        status_ = statusCode(line);
        complete_ = false;
    } else if (line.empty()) {
        if (status_ >= 200 || status_ == 0) complete_ = true;
        return complete_;
    } else if (line.front() == ' ' || line.front() == '\t') {
        // Appended in place: copying the value for every line would make a
        // long fold cost quadratic time.
        headers_.appendToLast(" ");
        headers_.appendToLast(trimSpace(line));
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        headers_.add(trimSpace(line.substr(0, colon)), trimSpace(line.substr(colon + 1)));
    }
    return false;
}

}  // namespace tw::net::curl
