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
// the stop request between them. A readable socket is peeked at: no bytes
// means the peer closed; bytes are a pipelined request, which must stay
// unread, so such a socket is only peeked at again in later rounds.
struct PeerWatch::Impl {
    static constexpr int kRoundMs = 100;
    std::function<void(unsigned long)> onClosed;
    std::mutex mu;
    std::map<SOCKET, unsigned long> watched;
    std::atomic<bool> stop{false};
    std::thread thread;

    static bool peerClosed(SOCKET s) {
        char c;
        int n = ::recv(s, &c, 1, MSG_PEEK);
        if (n == 0) return true;
        return n < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK;
    }

    void run() {
        std::vector<WSAPOLLFD> fds;
        std::vector<std::pair<SOCKET, unsigned long>> pending;  // holding unread bytes
        while (!stop) {
            fds.clear();
            {
                std::lock_guard lock(mu);
                std::erase_if(pending, [&](const auto& p) { return !watched.count(p.first); });
                for (const auto& [s, id] : watched) {
                    bool waiting = false;
                    for (const auto& p : pending) waiting = waiting || p.first == s;
                    if (!waiting) fds.push_back(WSAPOLLFD{s, POLLRDNORM, 0});
                }
            }
            std::vector<std::pair<SOCKET, unsigned long>> closed;
            if (fds.empty()) {
                ::Sleep(kRoundMs);
            } else if (::WSAPoll(fds.data(), ULONG(fds.size()), kRoundMs) > 0) {
                std::lock_guard lock(mu);
                for (const auto& f : fds) {
                    if (!f.revents) continue;
                    auto it = watched.find(f.fd);
                    if (it == watched.end()) continue;
                    if ((f.revents & (POLLHUP | POLLERR | POLLNVAL)) || peerClosed(f.fd))
                        closed.emplace_back(f.fd, it->second);
                    else
                        pending.emplace_back(f.fd, it->second);
                }
            }
            {
                std::lock_guard lock(mu);
                std::erase_if(pending, [&](const auto& p) {
                    if (!watched.count(p.first) || !peerClosed(p.first)) return false;
                    closed.push_back(p);
                    return true;
                });
                // One report per add(), as on the other platforms.
                for (const auto& c : closed) watched.erase(c.first);
            }
            for (const auto& c : closed) onClosed(c.second);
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
