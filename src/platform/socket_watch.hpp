#pragma once
// Socket facilities the HTTP server needs beyond blocking reads and writes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace tw::platform {

using SocketHandle = std::intptr_t;

// Shuts both directions down; a read or write blocked on it in another
// thread returns at once.
void shutdownSocket(SocketHandle s);

// Waits until the socket has data (or was closed); false on timeout.
bool waitReadable(SocketHandle s, std::chrono::milliseconds timeout);

// Reports when the peer of a watched socket closes its side. One thread of
// its own; onClosed runs there with the id given to add().
class PeerWatch {
  public:
    explicit PeerWatch(std::function<void(unsigned long id)> onClosed);
    ~PeerWatch();
    PeerWatch(const PeerWatch&) = delete;
    PeerWatch& operator=(const PeerWatch&) = delete;

    void add(SocketHandle s, unsigned long id);
    void remove(SocketHandle s);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tw::platform
