#pragma once
// The listening socket and its accept loop.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace tw::http {

class Listener {
  public:
    using Socket = boost::asio::ip::tcp::socket;

    // Binds ("127.0.0.1", 0 picks a free port).
    Status listen(const std::string& host, unsigned short port);
    // "127.0.0.1:PORT" as bound.
    const std::string& address() const { return address_; }
    unsigned short port() const { return port_; }

    // Accepts until close(), handing each new socket to onAccept. Accept
    // errors (fd exhaustion among them) are logged and retried with a
    // growing pause.
    void run(const std::function<void(Socket)>& onAccept);
    // Makes run() return; callable from any thread.
    void close();

  private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_{io_};
    std::atomic<bool> closing_{false};
    std::string address_;
    unsigned short port_ = 0;
};

}  // namespace tw::http
