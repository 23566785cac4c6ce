/*
 * Turns text, resolver answers and system socket addresses into plain address bytes, and opens TCP
 * connections that can be given up early. A connect starts on a non-blocking socket and, if it is
 * still in progress, poll() watches that socket together with a pipe. A cancellation writes to the
 * pipe, which ends the wait; the shared loop then looks at the context and the time left before it
 * waits again. The new socket has an owner from its creation, so the error returns close it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/socket_address.hpp"
#include "platform/socket_address_detail.hpp"

namespace tw::platform {

namespace {

Error systemError(int e) {
    return Error{ErrorKind::io, std::strerror(e)};
}

// A pipe that a cancellation writes to, so poll() wakes at once.
class WakePipe {
  public:
    WakePipe() {
        // Non-blocking, so a cancellation cannot hang in write(); both ends are -1 if the pipe
        // could not be made.
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    }
    ~WakePipe() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;
    bool ok() const { return fds_[0] >= 0; }
    void wake() const {
        char c = 1;
        // The result does not matter: a full pipe is already readable, which is all poll() needs.
        [[maybe_unused]] ssize_t n = ::write(fds_[1], &c, 1);
    }
    int readFd() const { return fds_[0]; }

  private:
    int fds_[2];
};

}  // namespace

Socket::~Socket() {
    if (s_ != kNone) ::close(int(s_));
}

std::optional<IpBytes> parseIP(std::string_view text) {
    std::string s(text);
    unsigned char buf[16];
    if (inet_pton(AF_INET, s.c_str(), buf) == 1) return IpBytes(buf, buf + 4);
    if (inet_pton(AF_INET6, s.c_str(), buf) == 1) return IpBytes(buf, buf + 16);
    return std::nullopt;
}

std::string ipText(const IpBytes& addr) {
    if (addr.size() != 4 && addr.size() != 16) return "?";
    char buf[INET6_ADDRSTRLEN] = {};
    inet_ntop(addr.size() == 4 ? AF_INET : AF_INET6, addr.data(), buf, sizeof buf);
    return buf;
}

std::optional<IpBytes> ipOfSocketAddress(const void* address, std::size_t length) {
    return detail::ipOf<sockaddr_in, sockaddr_in6, sa_family_t>(address, length, AF_INET, AF_INET6);
}

SocketHandle openSocket(int family, int type, int protocol) {
    int s = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return s < 0 ? Socket::kNone : SocketHandle(s);
}

Result<std::vector<IpBytes>> lookupHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (rc != 0) return Error{ErrorKind::io, gai_strerror(rc)};
    // Frees the list on return, after its addresses have been copied out.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(res, &::freeaddrinfo);
    return detail::addressesOf<sockaddr_in, sockaddr_in6>(res, AF_INET, AF_INET6);
}

Result<Socket> connectTcp(const Context& ctx, const IpBytes& ip, int port,
                          const ConnectOptions& opts) {
    sockaddr_storage ss;
    socklen_t len = 0;
    // ip must hold 4 or 16 bytes, since a size other than 4 is laid out as IPv6.
    int family = detail::socketAddressOf<sockaddr_in, sockaddr_in6>(
        ip, htons(static_cast<uint16_t>(port)), AF_INET, AF_INET6, ss, len);
    WakePipe wake;
    if (!wake.ok()) return systemError(errno);
    // Declared after the pipe, so it is destroyed before the pipe's descriptors are closed.
    auto sub = ctx.onCancel([&wake] { wake.wake(); });

    Socket s(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.get() < 0) return systemError(errno);
    int on = 1;
    int period = static_cast<int>(opts.keepAlive.count());
    ::setsockopt(int(s.get()), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(int(s.get()), IPPROTO_TCP, TCP_KEEPIDLE, &period, sizeof period);
    ::setsockopt(int(s.get()), IPPROTO_TCP, TCP_KEEPINTVL, &period, sizeof period);
    if (::connect(int(s.get()), reinterpret_cast<sockaddr*>(&ss), len) == 0) return s;
    // EINPROGRESS means the handshake goes on in the background; another code is final.
    if (errno != EINPROGRESS) return systemError(errno);

    auto done = detail::awaitConnect(ctx, opts.timeout, [&](std::chrono::milliseconds left) {
        std::optional<Status> outcome;
        pollfd p[2] = {{int(s.get()), POLLOUT, 0}, {wake.readFd(), POLLIN, 0}};
        int r = ::poll(p, 2, static_cast<int>(left.count()));
        // An interrupted poll leaves the outcome empty, as do a timeout and a wake-up, and
        // awaitConnect decides what comes next.
        if (r < 0 && errno != EINTR) outcome = systemError(errno);
        if (r > 0 && p[0].revents) {
            // Waking up does not mean connected: a refused connect also ends the poll, and
            // SO_ERROR tells the two apart, with 0 for success.
            int err = 0;
            socklen_t elen = sizeof err;
            ::getsockopt(int(s.get()), SOL_SOCKET, SO_ERROR, &err, &elen);
            outcome = err != 0 ? Status(systemError(err)) : Status{};
        }
        return outcome;
    });
    if (!done) return done.error();
    return s;
}

}  // namespace tw::platform
