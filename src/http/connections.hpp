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
    std::size_t count() const;

  private:
    mutable std::mutex mu_;
    std::condition_variable allDone_;
    std::map<unsigned long, std::shared_ptr<Connection>> open_;
    unsigned long nextId_ = 1;
    std::size_t threads_ = 0;
    bool closing_ = false;
};

}  // namespace tw::http
