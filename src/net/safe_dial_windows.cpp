// Dialing on Winsock: a non-blocking connect waited for together with an
// event that a cancellation sets, so a cancelled request stops at once.
#include <winsock2.h>
// winsock2.h first: these need its types.
#include <mstcpip.h>
#include <ws2tcpip.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "net/safe_dial.hpp"
#include "platform/wide.hpp"

namespace tw::net {

namespace {

// Winsock counts its users; this one lasts for the process.
void ensureWinsock() {
    // A static local is initialised once even when several threads arrive together, so WSAStartup
    // runs a single time and is not repeated after a failure.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

std::string socketError(int code) {
    return platform::systemMessage(unsigned(code));
}

// Owns one Winsock event. WSACreateEvent makes it manual-reset and unset, so once set it stays set
// until something resets it; a cancellation is therefore still visible to a wait that starts
// later.
class Event {
  public:
    Event() : h_(::WSACreateEvent()) {}
    ~Event() {
        if (h_ != WSA_INVALID_EVENT) ::WSACloseEvent(h_);
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    bool ok() const { return h_ != WSA_INVALID_EVENT; }
    WSAEVENT get() const { return h_; }
    void set() const { ::WSASetEvent(h_); }

  private:
    WSAEVENT h_;
};

// Kept alive by shared_ptr until caller, lookup thread and cancel callback have all let go. mu
// guards done and result; result counts only once done is true.
struct ResolveState {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    Result<std::vector<IpBytes>> result{Error{""}};
};

Result<std::vector<IpBytes>> lookup(const std::string& host) {
    // This may run on the lookup thread before anything else has used Winsock, and getaddrinfo
    // fails until it is started.
    ensureWinsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    // On Windows the codes of getaddrinfo are Winsock error codes, so the same text function
    // serves both.
    if (rc != 0) return Error{"lookup " + host + ": " + socketError(rc)};
    // Releases the list on each way out, including the error for an empty result.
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
        // A linear search is enough for short lists; the first occurrence stays, so resolver order
        // is preserved.
        for (const auto& o : out) seen = seen || o == ip;
        if (!seen) out.push_back(std::move(ip));
    }
    if (out.empty()) return Error{"lookup " + host + ": no such host"};
    return out;
}

// Connects to one address within the time limit, or until ctx is cancelled.
Result<Socket> dialOne(const Context& ctx, const Event& cancel, const IpBytes& ip, int port,
                       const Dialer& dialer) {
    // Large enough for either family and zeroed, so fields left unset below are 0; len then tells
    // connect which form is in use.
    sockaddr_storage ss{};
    int len = 0;
    int family = AF_INET;
    if (ip.size() == 4) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&ss);
        sin->sin_family = AF_INET;
        // The port goes out in network byte order; the address bytes already have it and are
        // copied as they are.
        sin->sin_port = htons(static_cast<u_short>(port));
        std::memcpy(&sin->sin_addr, ip.data(), 4);
        len = sizeof *sin;
    } else {
        family = AF_INET6;
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&ss);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(static_cast<u_short>(port));
        std::memcpy(&sin6->sin6_addr, ip.data(), 16);
        len = sizeof *sin6;
    }
    std::string where = "dial tcp " + joinHostPort(ipText(ip), std::to_string(port)) + ": ";
    // Not inheritable, so child programs never hold our connections.
    Socket s(
        ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    // The error code is read at once, before another Winsock call can replace it.
    if (s.get() == INVALID_SOCKET) return Error{where + socketError(::WSAGetLastError())};
    BOOL on = TRUE;
    ::setsockopt(s.get(), SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    // Unlike the POSIX options these times are in milliseconds, so a keepAlive of 30 seconds
    // becomes 30000, both for the idle time and for the interval between probes.
    tcp_keepalive ka{1, ULONG(std::chrono::milliseconds(dialer.keepAlive).count()),
                     ULONG(std::chrono::milliseconds(dialer.keepAlive).count())};
    DWORD got = 0;
    ::WSAIoctl(s.get(), SIO_KEEPALIVE_VALS, &ka, sizeof ka, nullptr, 0, &got, nullptr, nullptr);

    // Separate from cancel, so the wait below can tell a finished connect from a cancellation.
    Event connected;
    if (!connected.ok()) return Error{where + socketError(::WSAGetLastError())};
    // Also makes the socket non-blocking, which curl wants anyway.
    if (::WSAEventSelect(s.get(), connected.get(), FD_CONNECT) != 0)
        return Error{where + socketError(::WSAGetLastError())};
    // Ends the link between socket and event on every return. It is declared after connected, so
    // it runs before that event is closed, and it keeps the raw handle because s may already have
    // been moved into the result. The socket stays non-blocking.
    struct Detach {
        SOCKET s;
        ~Detach() { ::WSAEventSelect(s, nullptr, 0); }
    } detach{s.get()};
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&ss), len) == 0) return s;
    // WSAEWOULDBLOCK means the connect is under way; any other code is final for this address.
    if (::WSAGetLastError() != WSAEWOULDBLOCK)
        return Error{where + socketError(::WSAGetLastError())};

    // Each address gets the full connectTimeout; time spent on earlier ones is not deducted.
    auto deadline = std::chrono::steady_clock::now() + dialer.connectTimeout;
    for (;;) {
        // Tested on every round, since a wake through the cancel event only leads back here.
        if (ctx.cancelled()) return Error{std::string(kCancelled)};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Fractions are cut off, so a remainder under one millisecond ends the attempt as a
        // timeout.
        if (left.count() <= 0) return Error{where + "i/o timeout"};
        WSAEVENT events[2] = {connected.get(), cancel.get()};
        // Waits for either event. If both are set the lower index is reported, so a connect that
        // has just finished is handled before the cancellation.
        DWORD r = ::WSAWaitForMultipleEvents(2, events, FALSE, DWORD(left.count()), FALSE);
        if (r == WSA_WAIT_EVENT_0) {
            // WSAEnumNetworkEvents fetches the recorded events and resets connected in one step;
            // without the reset a further round would return at once.
            WSANETWORKEVENTS ne{};
            if (::WSAEnumNetworkEvents(s.get(), connected.get(), &ne) != 0)
                return Error{where + socketError(::WSAGetLastError())};
            if (!(ne.lNetworkEvents & FD_CONNECT)) continue;
            // FD_CONNECT is recorded for failed connects too; only an error code of 0 means the
            // socket is connected.
            if (int err = ne.iErrorCode[FD_CONNECT_BIT]; err != 0)
                return Error{where + socketError(err)};
            return s;
        }
        // A timeout or the cancel event falls through to the next round, where the checks at the
        // top decide.
        if (r == WSA_WAIT_FAILED) return Error{where + socketError(::WSAGetLastError())};
    }
}

}  // namespace

Socket::~Socket() {
    if (fd_ != CURL_SOCKET_BAD) ::closesocket(fd_);
}

std::optional<IpBytes> parseIP(std::string_view text) {
    // inet_pton needs Winsock running, and this can be the first call that uses it.
    ensureWinsock();
    std::string s(text);
    unsigned char buf[16];
    if (::inet_pton(AF_INET, s.c_str(), buf) == 1) return IpBytes(buf, buf + 4);
    if (::inet_pton(AF_INET6, s.c_str(), buf) == 1) return IpBytes(buf, buf + 16);
    return std::nullopt;
}

std::string ipText(const IpBytes& addr) {
    char buf[INET6_ADDRSTRLEN] = {};
    // Checked before the family is chosen, because every size but 4 would otherwise be read as 16
    // bytes.
    if (addr.size() != 4 && addr.size() != 16) return "?";
    int family = addr.size() == 4 ? AF_INET : AF_INET6;
    ::inet_ntop(family, const_cast<unsigned char*>(addr.data()), buf, sizeof buf);
    return buf;
}

Result<std::vector<IpBytes>> systemResolve(const Context& ctx, const std::string& host) {
    // getaddrinfo cannot be interrupted, so it runs on a thread of its own
    // and a cancelled caller stops waiting for it.
    auto st = std::make_shared<ResolveState>();
    // Works on its own copy of host and a share of st, so it can finish unattended after a
    // cancelled caller has left.
    std::thread([st, host] {
        auto r = lookup(host);
        std::lock_guard lock(st->mu);
        st->result = std::move(r);
        st->done = true;
        st->cv.notify_all();
    }).detach();
    auto sub = ctx.onCancel([st] {
        // With the mutex held, the notification cannot slip in between the waiter's test and its
        // sleep.
        std::lock_guard lock(st->mu);
        st->cv.notify_all();
    });
    std::unique_lock lock(st->mu);
    st->cv.wait(lock, [&] { return st->done || ctx.cancelled(); });
    // Reached without a result only through cancellation; the late answer is then dropped along
    // with st.
    if (!st->done) return Error{std::string(kCancelled)};
    return st->result;
}

Result<Socket> safeDial(const Context& ctx, std::string_view network, std::string_view address,
                        const Dialer& dialer) {
    if (network != "tcp") return Error{"dial " + std::string(network) + ": unknown network"};
    auto hp = splitHostPort(address);
    if (!hp) return hp.error();
    int port = -1;
    // "443" passes, "70000" converts but fails the range check, and "http" or "123456" leaves port
    // at -1.
    if (!hp->port.empty() && hp->port.size() <= 5 &&
        hp->port.find_first_not_of("0123456789") == std::string::npos)
        port = std::stoi(hp->port);
    if (port < 0 || port > 65535)
        return Error{"dial tcp " + std::string(address) + ": invalid port"};
    if (ctx.cancelled()) return Error{std::string(kCancelled)};

    std::vector<IpBytes> addrs;
    // Only names go to the resolver; a literal becomes a list of one and passes the same policy
    // check.
    if (auto literal = parseIP(hp->host)) {
        addrs.push_back(std::move(*literal));
    } else {
        auto r = dialer.resolve ? dialer.resolve(ctx, hp->host) : systemResolve(ctx, hp->host);
        if (!r) return r.error();
        addrs = std::move(*r);
    }

    ensureWinsock();
    Event cancel;
    if (!cancel.ok()) return Error{"dial tcp: " + socketError(::WSAGetLastError())};
    // The callback uses cancel by reference; sub, declared later, is destroyed first.
    auto sub = ctx.onCancel([&cancel] { cancel.set(); });
    for (const auto& ip : addrs) {
        bool allowed = dialer.allow ? dialer.allow(ip) : publicIP(ip);
        // A refused address is skipped before any socket is created for it.
        if (!allowed) continue;
        if (ctx.cancelled()) return Error{std::string(kCancelled)};
        auto s = dialOne(ctx, cancel, ip, port, dialer);
        if (s) return s;
        if (ctx.cancelled()) return Error{std::string(kCancelled)};
    }
    // Also the answer when the policy refused every address or the resolver returned none; the
    // errors of single attempts are not passed on.
    return Error{"No public endpoint available"};
}

}  // namespace tw::net
