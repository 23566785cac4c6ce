/*
 * Sends a one-line text answer for a failure, setting the headers before the status and body
 * because later changes would be ignored.
 */
#include <string>

#include "http/response.hpp"

namespace tw::http {

void plainError(ResponseWriter& w, int status, std::string_view message) {
    auto& h = w.header();
    // A length set earlier for another body would misframe this message.
    h.remove("Content-Length");
    h.set("Content-Type", "text/plain; charset=utf-8");
    h.set("X-Content-Type-Options", "nosniff");
    w.writeHeader(status);
    std::string body(message);
    body.push_back('\n');
    (void)w.write(body);
}

}  // namespace tw::http
