#pragma once
// One client connection: its requests read one after another (keep-alive),
// each translated, handed to the handler and framed back.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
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

  private:
    const unsigned long id_;
    const platform::SocketHandle socket_;
    std::mutex mu_;  // guards context_ replacement
    Context context_;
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
