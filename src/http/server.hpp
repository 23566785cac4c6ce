#pragma once
// The player's HTTP/1.1 server: one thread per connection, blocking code,
// keep-alive, chunked streaming with every write going straight out.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "http/handler.hpp"

namespace tw::http {

struct ServerOptions {
    std::chrono::milliseconds headerTimeout{5000};  // to read a request header
    std::chrono::milliseconds idleTimeout{60000};   // keep-alive wait for the next request
    std::size_t headerLimit = 64 * 1024;            // larger request headers get 431
    std::chrono::milliseconds bodyTimeout{30000};   // longest wait for more request body
    // At the cap a new connection takes the place of the one waiting
    // longest for a request; when every one is serving, it is closed at once.
    std::size_t maxConnections = 4096;
    // Each connection's thread stack: small, so that thousands fit.
    std::size_t connectionStack = 256 * 1024;
};

class Server {
  public:
    explicit Server(Handler handler, ServerOptions options = {});
    // Closes the server and waits for its threads.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the listener ("127.0.0.1", 0 picks a free port).
    Status listen(const std::string& host, unsigned short port);
    // "127.0.0.1:PORT" as bound.
    std::string address() const;
    unsigned short port() const;
    // Accepts connections on a background thread.
    void start();
    // Closes the listener and every open connection at once, mid-response
    // included, and cancels every running request. Does not wait.
    void close();
    // Connections currently open (for tests and diagnostics).
    std::size_t openConnections() const;
    // Of those, the ones waiting for a request: idle between keep-alive
    // requests or their header not yet read.
    std::size_t waitingConnections() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tw::http
