/*
 * Shuts sockets down, waits for data on one, and reports peers that hang up. The reporting thread
 * sleeps in epoll until a watched socket closes or an eventfd is written. A registration carries
 * the caller's id for a socket and 0 for the eventfd, so an id of 0 would stop the thread. The
 * destructor writes to the eventfd and joins the thread before closing the descriptors, so it must
 * not run inside onClosed.
 */
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/socket_watch.hpp"

namespace tw::platform {

void shutdownSocket(SocketHandle s) {
    ::shutdown(int(s), SHUT_RDWR);
}

bool waitReadable(SocketHandle s, std::chrono::milliseconds timeout) {
    pollfd p{int(s), POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, int(timeout.count()));
        if (r < 0 && errno == EINTR) continue;
        // A hang-up or error also gives r > 0; a timeout gives 0.
        return r > 0;
    }
}

struct PeerWatch::Impl {
    std::function<void(unsigned long)> onClosed;
    int ep = -1;
    int wake = -1;
    std::thread thread;

    void run() {
        epoll_event events[64];
        for (;;) {
            int n = ::epoll_wait(ep, events, 64, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 == 0) return;  // the stop signal
                onClosed(events[i].data.u64);
            }
        }
    }
};

PeerWatch::PeerWatch(std::function<void(unsigned long)> onClosed)
    : impl_(std::make_unique<Impl>()) {
    impl_->onClosed = std::move(onClosed);
    impl_->ep = ::epoll_create1(EPOLL_CLOEXEC);
    impl_->wake = ::eventfd(0, EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;
    ::epoll_ctl(impl_->ep, EPOLL_CTL_ADD, impl_->wake, &ev);
    // Started last, since run() uses the descriptors and the callback.
    impl_->thread = std::thread([i = impl_.get()] { i->run(); });
}

PeerWatch::~PeerWatch() {
    std::uint64_t one = 1;
    (void)!::write(impl_->wake, &one, sizeof one);
    impl_->thread.join();
    ::close(impl_->wake);
    ::close(impl_->ep);
}

void PeerWatch::add(SocketHandle s, unsigned long id) {
    // Only a close or error counts: pipelined request bytes do not wake it.
    epoll_event ev{};
    // One report per add(): the entry then stays registered but silent until remove().
    ev.events = EPOLLRDHUP | EPOLLONESHOT;
    ev.data.u64 = id;
    ::epoll_ctl(impl_->ep, EPOLL_CTL_ADD, int(s), &ev);
}

// A report already fetched by epoll_wait can still reach onClosed after this returns.
void PeerWatch::remove(SocketHandle s) {
    ::epoll_ctl(impl_->ep, EPOLL_CTL_DEL, int(s), nullptr);
}

}  // namespace tw::platform
