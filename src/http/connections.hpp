#pragma once
// The server's open connections: each one's socket and the context of the
// request it is serving, so that a closing server or a leaving client can
// cut them.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

#include "http/connection.hpp"
#include "platform/socket_watch.hpp"

namespace tw::http {

class Connections {
  public:
    // Whether one more connection fits under cap: true when fewer are open,
    // or once the connection waiting longest (idle between requests or
    // still without its request header) has been closed to make room. A
    // connection serving a request is never closed for this. Connections
    // closed this way no longer count while their threads end, up to as many
    // again as the cap.
    bool admit(std::size_t cap);
    // Registers a connection whose thread is about to start; null once the
    // server is closing.
    std::shared_ptr<Connection> open(platform::SocketHandle socket);
    // The connection has ended (its socket is about to close).
    void remove(unsigned long id);
    // Its thread has finished; undoes open()'s count when no thread started.
    void threadEnded();

    void cancelRequest(unsigned long id);
    // Refuses new connections, shuts every open socket down and cancels
    // every running request.
    void closeAll();
    // Waits until every connection's thread has finished.
    void waitForThreads();
    // Connections open, those closed to make room and still ending included.
    std::size_t count() const;
    // Of those, the ones waiting for a request and not closed to make room.
    std::size_t waiting() const;

  private:
    mutable std::mutex mu_;
    std::condition_variable allDone_;
    std::map<unsigned long, std::shared_ptr<Connection>> open_;
    unsigned long nextId_ = 1;
    std::size_t threads_ = 0;
    std::size_t closedForRoom_ = 0;  // still in open_, threads ending
    bool closing_ = false;
};

}  // namespace tw::http
