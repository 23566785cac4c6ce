#include <winsock2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/socket_watch.hpp"

namespace tw::platform {

void shutdownSocket(SocketHandle s) {
    ::shutdown(SOCKET(s), SD_BOTH);
}

bool waitReadable(SocketHandle s, std::chrono::milliseconds timeout) {
    WSAPOLLFD p{SOCKET(s), POLLRDNORM, 0};
    return ::WSAPoll(&p, 1, int(timeout.count())) > 0;
}

// Winsock has no wake-up descriptor to poll beside the sockets, so the
// watcher polls in short rounds and picks up added or removed sockets and
// the stop request between them. Only a hang-up or an error counts as the
// peer closing: a socket is never read or peeked at here, because a handler
// may be reading the request body from it at the same time. A socket that
// merely has unread bytes (a pipelined request) keeps being readable, so a
// round that saw only such sockets is followed by a pause instead of a spin.
struct PeerWatch::Impl {
    static constexpr int kRoundMs = 100;
    std::function<void(unsigned long)> onClosed;
    std::mutex mu;
    std::map<SOCKET, unsigned long> watched;
    std::atomic<bool> stop{false};
    std::thread thread;

    void run() {
        std::vector<WSAPOLLFD> fds;
        while (!stop) {
            fds.clear();
            {
                std::lock_guard lock(mu);
                for (const auto& [s, id] : watched) fds.push_back(WSAPOLLFD{s, POLLRDNORM, 0});
            }
            if (fds.empty()) {
                ::Sleep(kRoundMs);
                continue;
            }
            if (::WSAPoll(fds.data(), ULONG(fds.size()), kRoundMs) <= 0) continue;
            std::vector<unsigned long> closed;
            {
                std::lock_guard lock(mu);
                for (const auto& f : fds) {
                    if (!(f.revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
                    auto it = watched.find(f.fd);
                    if (it == watched.end()) continue;
                    closed.push_back(it->second);
                    // One report per add(), as on the other platforms.
                    watched.erase(it);
                }
            }
            for (auto id : closed) onClosed(id);
            if (closed.empty()) ::Sleep(kRoundMs);
        }
    }
};

PeerWatch::PeerWatch(std::function<void(unsigned long)> onClosed)
    : impl_(std::make_unique<Impl>()) {
    impl_->onClosed = std::move(onClosed);
    impl_->thread = std::thread([i = impl_.get()] { i->run(); });
}

PeerWatch::~PeerWatch() {
    impl_->stop = true;
    impl_->thread.join();
}

void PeerWatch::add(SocketHandle s, unsigned long id) {
    std::lock_guard lock(impl_->mu);
    impl_->watched[SOCKET(s)] = id;
}

void PeerWatch::remove(SocketHandle s) {
    std::lock_guard lock(impl_->mu);
    impl_->watched.erase(SOCKET(s));
}

}  // namespace tw::platform
