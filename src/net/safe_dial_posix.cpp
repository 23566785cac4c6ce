/*
 * Dials TCP with non-blocking POSIX sockets and also supplies address parsing, address printing
 * and the closing of Socket. safeDial checks its input, turns the host into addresses through
 * parseIP or a resolver, and hands those the policy accepts to dialOne until one connects.
 * systemResolve shares a ResolveState with a detached lookup thread. One WakePipe serves all
 * attempts of a call: a cancellation writes to it, poll in dialOne returns, and the loop there
 * tests ctx again.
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
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "net/safe_dial.hpp"

namespace tw::net {

Socket::~Socket() {
    // CURL_SOCKET_BAD marks a Socket that holds no descriptor, so there is nothing to close.
    if (fd_ != CURL_SOCKET_BAD) ::close(fd_);
}

std::optional<IpBytes> parseIP(std::string_view text) {
    std::string s(text);
    unsigned char buf[16];
    // The length of the result, 4 or 16 bytes, is what later tells the address family; no separate
    // tag is kept.
    if (inet_pton(AF_INET, s.c_str(), buf) == 1) return IpBytes(buf, buf + 4);
    if (inet_pton(AF_INET6, s.c_str(), buf) == 1) return IpBytes(buf, buf + 16);
    return std::nullopt;
}

std::string ipText(const IpBytes& addr) {
    char buf[INET6_ADDRSTRLEN] = {};
    int family = addr.size() == 4 ? AF_INET : AF_INET6;
    // inet_ntop reads 4 or 16 bytes depending on the family, so any other length must stop here.
    if (addr.size() != 4 && addr.size() != 16) return "?";
    inet_ntop(family, addr.data(), buf, sizeof buf);
    return buf;
}

namespace {

std::string errnoText(int e) {
    return std::strerror(e);
}

// A pipe that a cancellation writes to, so poll() wakes at once.
class WakePipe {
  public:
    // Non-blocking, so that wake never stalls the cancelling thread. On failure both ends become
    // -1, which is why ok needs to test only one.
    WakePipe() {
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
        // The result can be ignored: if the pipe is full, it is already readable and poll wakes
        // anyway. The byte is never read back, so the pipe stays readable once woken.
        [[maybe_unused]] ssize_t n = ::write(fds_[1], &c, 1);
    }
    int readFd() const { return fds_[0]; }

  private:
    int fds_[2];
};

// Held through a shared_ptr by the caller, the lookup thread and the cancel callback, because the
// thread may outlive the call. mu guards done and result.
struct ResolveState {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    Result<std::vector<IpBytes>> result{Error{""}};
};

Result<std::vector<IpBytes>> lookup(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (rc != 0) return Error{"lookup " + host + ": " + gai_strerror(rc)};
    // Frees the whole list on every return below.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(res, &::freeaddrinfo);
    std::vector<IpBytes> out;
    for (addrinfo* a = res; a; a = a->ai_next) {
        IpBytes ip;
        if (a->ai_family == AF_INET) {
            auto* sin = reinterpret_cast<sockaddr_in*>(a->ai_addr);
            auto* p = reinterpret_cast<unsigned char*>(&sin->sin_addr);
            ip.assign(p, p + 4);
        } else if (a->ai_family == AF_INET6) {
            auto* sin6 = reinterpret_cast<sockaddr_in6*>(a->ai_addr);
            auto* p = reinterpret_cast<unsigned char*>(&sin6->sin6_addr);
            ip.assign(p, p + 16);
        } else {
            continue;
        }
        bool seen = false;
        // Repeated addresses are dropped while the order of getaddrinfo is kept, so safeDial does
        // not try the same address twice.
        for (const auto& o : out) seen = seen || o == ip;
        if (!seen) out.push_back(std::move(ip));
    }
    if (out.empty()) return Error{"lookup " + host + ": no such host"};
    return out;
}

// Connects to one address within the time limit, or until ctx is cancelled.
Result<Socket> dialOne(const Context& ctx, const WakePipe& wake, const IpBytes& ip, int port,
                       const Dialer& dialer) {
    // Zeroed first, so fields not set below, such as the IPv6 scope, are 0.
    sockaddr_storage ss{};
    socklen_t len = 0;
    int family = AF_INET;
    if (ip.size() == 4) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&ss);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&sin->sin_addr, ip.data(), 4);
        len = sizeof *sin;
    } else {
        family = AF_INET6;
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&ss);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&sin6->sin6_addr, ip.data(), 16);
        len = sizeof *sin6;
    }
    std::string where = "dial tcp " + joinHostPort(ipText(ip), std::to_string(port)) + ": ";
    // Non-blocking from the start, so connect returns at once and the wait happens in poll, where
    // time limit and cancellation apply. Close-on-exec keeps the descriptor out of programs
    // started later.
    Socket s(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.get() < 0) return Error{where + errnoText(errno)};
    int on = 1;
    // These options take whole seconds: 30 means the first probe after 30 idle seconds and further
    // ones 30 seconds apart. Their failure does not stop the dial.
    int period = static_cast<int>(dialer.keepAlive.count());
    ::setsockopt(s.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(s.get(), IPPROTO_TCP, TCP_KEEPIDLE, &period, sizeof period);
    ::setsockopt(s.get(), IPPROTO_TCP, TCP_KEEPINTVL, &period, sizeof period);
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&ss), len) == 0) return s;
    // EINPROGRESS is the normal answer of a non-blocking connect; any other error is final for
    // this address.
    if (errno != EINPROGRESS) return Error{where + errnoText(errno)};

    // The limit is counted afresh for each address: with the default 9000 ms, three silent
    // addresses can take 27 seconds.
    auto deadline = std::chrono::steady_clock::now() + dialer.connectTimeout;
    for (;;) {
        if (ctx.cancelled()) return Error{std::string(kCancelled)};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast cuts fractions off, so less than one millisecond left already counts as a
        // timeout.
        if (left.count() <= 0) return Error{where + "i/o timeout"};
        // Writability of the socket reports the end of the connect; the pipe is there only to end
        // the wait early.
        pollfd p[2] = {{s.get(), POLLOUT, 0}, {wake.readFd(), POLLIN, 0}};
        int r = ::poll(p, 2, static_cast<int>(left.count()));
        // A signal (EINTR) is no failure: the loop goes round and waits for the time that remains.
        if (r < 0 && errno != EINTR) return Error{where + errnoText(errno)};
        if (r > 0 && p[0].revents) {
            // poll also reports a failed connect, so SO_ERROR has to tell success (0) from an
            // error such as ECONNREFUSED.
            int err = 0;
            socklen_t elen = sizeof err;
            ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &elen);
            if (err != 0) return Error{where + errnoText(err)};
            return s;
        }
    }
}

}  // namespace

Result<std::vector<IpBytes>> systemResolve(const Context& ctx, const std::string& host) {
    // getaddrinfo cannot be interrupted, so it runs on a thread of its own
    // and a cancelled caller stops waiting for it.
    auto st = std::make_shared<ResolveState>();
    // host is captured by copy, since the caller may have returned before the lookup ends.
    std::thread([st, host] {
        auto r = lookup(host);
        std::lock_guard lock(st->mu);
        st->result = std::move(r);
        st->done = true;
        st->cv.notify_all();
    }).detach();
    auto sub = ctx.onCancel([st] {
        // Taking the mutex keeps the notification from falling between the waiter's check and its
        // sleep, where it would be lost.
        std::lock_guard lock(st->mu);
        st->cv.notify_all();
    });
    std::unique_lock lock(st->mu);
    st->cv.wait(lock, [&] { return st->done || ctx.cancelled(); });
    if (!st->done) return Error{std::string(kCancelled)};
    return st->result;
}

Result<Socket> safeDial(const Context& ctx, std::string_view network, std::string_view address,
                        const Dialer& dialer) {
    if (network != "tcp") return Error{"dial " + std::string(network) + ": unknown network"};
    auto hp = splitHostPort(address);
    if (!hp) return hp.error();
    int port = -1;
    // At most five digits, so stoi cannot overflow; anything that is not a plain number leaves
    // port at -1 and fails the check below.
    if (!hp->port.empty() && hp->port.size() <= 5 &&
        hp->port.find_first_not_of("0123456789") == std::string::npos)
        port = std::stoi(hp->port);
    if (port < 0 || port > 65535)
        return Error{"dial tcp " + std::string(address) + ": invalid port"};
    if (ctx.cancelled()) return Error{std::string(kCancelled)};

    std::vector<IpBytes> addrs;
    // A literal address skips the resolver but not the policy check in the loop below.
    if (auto literal = parseIP(hp->host)) {
        addrs.push_back(std::move(*literal));
    } else {
        auto r = dialer.resolve ? dialer.resolve(ctx, hp->host) : systemResolve(ctx, hp->host);
        if (!r) return r.error();
        addrs = std::move(*r);
    }

    WakePipe wake;
    if (!wake.ok()) return Error{"dial tcp: " + errnoText(errno)};
    // The callback refers to wake, so sub is declared after it and thus destroyed before it.
    auto sub = ctx.onCancel([&wake] { wake.wake(); });
    for (const auto& ip : addrs) {
        bool allowed = dialer.allow ? dialer.allow(ip) : publicIP(ip);
        if (!allowed) continue;
        if (ctx.cancelled()) return Error{std::string(kCancelled)};
        auto s = dialOne(ctx, wake, ip, port, dialer);
        if (s) return s;
        // Tells a cancelled attempt from a failed one; after a plain failure the next address is
        // tried.
        if (ctx.cancelled()) return Error{std::string(kCancelled)};
    }
    return Error{"No public endpoint available"};
}

}  // namespace tw::net
