#pragma once
// Runs a handler on the real server on 127.0.0.1 for the route tests.
#include <stdexcept>
#include <string>

#include "http/server.hpp"

namespace tw::test {

// The real server running one handler on 127.0.0.1 with a free port.
class HandlerServer {
  public:
    explicit HandlerServer(http::Handler h) : server_(std::move(h)) {
        auto st = server_.listen("127.0.0.1", 0);
        if (!st) throw std::runtime_error("listen: " + st.error().text);
        server_.start();
    }
    int port() const { return server_.port(); }
    http::Server& server() { return server_; }

  private:
    http::Server server_;
};

}  // namespace tw::test
