#pragma once
// From a request header as read off the wire to the Request the handlers
// see. Pure: no socket, no clock.
#include <string>
#include <variant>

#include "core/headers.hpp"
#include "http/request.hpp"

namespace tw::http {

struct WireHead {
    std::string method;
    std::string target;
    unsigned version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
    Headers headers;
    std::string remoteAddress;
};

// The status the server answers by itself instead of running a handler.
struct Refusal {
    int status = 400;
};

// The request (body and context not yet attached), or why it is refused.
std::variant<Request, Refusal> translateRequest(WireHead head);

}  // namespace tw::http
