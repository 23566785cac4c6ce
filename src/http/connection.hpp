#pragma once
// One client connection: its requests read one after another (keep-alive),
// each translated, handed to the handler and framed back.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "core/cancel.hpp"
#include "http/deadline_watch.hpp"
#include "http/handler.hpp"
#include "http/server.hpp"
#include "platform/socket_watch.hpp"

namespace tw::http {

class Connection {
  public:
    Connection(unsigned long id, platform::SocketHandle socket) : id_(id), socket_(socket) {}
    unsigned long id() const { return id_; }
    platform::SocketHandle socket() const { return socket_; }

    // A fresh context for the next request, replacing the last one.
    Context nextRequest();
    void cancelRequest();

    // Waiting: idle between keep-alive requests or its request header not
    // yet read; a new connection waits from the moment it is accepted. Only
    // a waiting connection may be closed to make room for a new one; one
    // that is serving a request never is.
    void waiting();
    // Leaves waiting to serve the header just read; false when the
    // connection was closed to make room meanwhile.
    bool serving();
    // Shuts the socket down when the connection is still waiting; false
    // (and nothing done) when it is serving.
    bool makeRoom();
    // Since when it waits, in steady-clock ticks; 0 while it serves.
    std::int64_t waitingSince() const { return waitingSince_.load(); }
    bool closedForRoom() const { return closedForRoom_.load(); }

  private:
    const unsigned long id_;
    const platform::SocketHandle socket_;
    std::mutex mu_;  // guards context_ replacement
    Context context_;
    std::mutex phaseMu_;  // orders makeRoom() against serving()
    std::atomic<std::int64_t> waitingSince_{
        std::chrono::steady_clock::now().time_since_epoch().count()};
    std::atomic<bool> closedForRoom_{false};
};

// What every connection of a server shares.
struct ConnectionEnv {
    const Handler& handler;
    const ServerOptions& options;
    const std::atomic<bool>& closing;
    DeadlineWatch& deadlines;
    platform::PeerWatch& peers;  // cancels a running request when its client leaves
};

// Serves requests until the client or the server ends the connection.
void serveConnection(const ConnectionEnv& env, Connection& c, boost::asio::ip::tcp::socket& sock);

}  // namespace tw::http
