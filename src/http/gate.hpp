#pragma once
// Admits only requests for our own loopback address that carry the path
// token and come from no foreign web origin; strips the token for the router.
#include <string>

#include "http/handler.hpp"

namespace tw::http {

Handler makeGate(std::string listenerAddress, std::string tokenPath, Handler router);

// The headers set on every answer that passes the gate.
void setSecurityHeaders(Headers& h);

}  // namespace tw::http
