/*
 * Opens a TCP acceptor and hands each accepted socket to a callback, on the thread that calls
 * run(). listen() has to succeed first, because run() accepts on the acceptor opened there. The
 * closing_ flag links close() to the loop: it is set before the listening socket is shut down, so
 * an accept that returns afterwards finds it set and run() ends.
 */
#include "http/listener.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/socket_watch.hpp"
#include "util/log.hpp"

namespace tw::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Status Listener::listen(const std::string& host, unsigned short port) {
    boost::system::error_code ec;
    // Takes only a literal IP address; a host name such as "localhost" is not resolved and fails
    // here.
    auto addr = asio::ip::make_address(host, ec);
    if (ec) return Error{ErrorKind::io, "listen tcp " + host + ": " + ec.message()};
    tcp::endpoint ep(addr, port);
    acceptor_.open(ep.protocol(), ec);
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        acceptor_.close();
        return Error{ErrorKind::io,
                     "listen tcp " + host + ":" + std::to_string(port) + ": " + ec.message()};
    }
    // Read back from the socket because a requested port of 0 is replaced by one the system picks.
    auto local = acceptor_.local_endpoint(ec);
    port_ = local.port();
    address_ = local.address().to_string() + ":" + std::to_string(local.port());
    return {};
}

void Listener::run(const std::function<void(Socket)>& onAccept) {
    auto backoff = std::chrono::milliseconds(5);
    for (;;) {
        tcp::socket sock(io_);
        boost::system::error_code ec;
        acceptor_.accept(sock, ec);
        // Tested before ec, so the error caused by shutting down is neither logged nor retried.
        if (closing_) return;
        if (ec) {
            try {
                log::line("http: Accept error: " + ec.message() + "; retrying in " +
                          std::to_string(backoff.count()) + "ms");
            } catch (...) {
                // No memory for the line: the retry matters more.
            }
            std::this_thread::sleep_for(backoff);
            // Successive failures wait 5, 10, 20 and so on up to 640 ms, then 1000 ms; a
            // successful accept starts again at 5.
            backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
            continue;
        }
        backoff = std::chrono::milliseconds(5);
        sock.set_option(tcp::no_delay(true), ec);
        onAccept(std::move(sock));
    }
}

void Listener::close() {
    if (closing_.exchange(true)) return;
    if (acceptor_.is_open()) platform::shutdownSocket(acceptor_.native_handle());
}

}  // namespace tw::http
