// Winsock: a non-blocking connect waited for together with an event that a
// cancellation sets, so a cancelled request stops at once.
#include <winsock2.h>
// winsock2.h first: these need its types.
#include <mstcpip.h>
#include <ws2tcpip.h>

#include <cstring>
#include <memory>

#include "platform/socket_address.hpp"
#include "platform/socket_address_detail.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

namespace {

// Winsock counts its users; this one lasts for the process.
void ensureWinsock() {
    // A local static is initialised once even when several threads arrive together, so WSAStartup
    // runs a single time.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

Error systemError(int code) {
    return Error{ErrorKind::io, systemMessage(unsigned(code))};
}

// Owns a manual-reset event: once set, it stays set, so a cancellation that comes before the wait
// is not lost.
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

}  // namespace

Socket::~Socket() {
    if (s_ != kNone) ::closesocket(SOCKET(s_));
}

std::optional<IpBytes> parseIP(std::string_view text) {
    ensureWinsock();
    std::string s(text);
    unsigned char buf[16];
    if (::inet_pton(AF_INET, s.c_str(), buf) == 1) return IpBytes(buf, buf + 4);
    if (::inet_pton(AF_INET6, s.c_str(), buf) == 1) return IpBytes(buf, buf + 16);
    return std::nullopt;
}

std::string ipText(const IpBytes& addr) {
    if (addr.size() != 4 && addr.size() != 16) return "?";
    char buf[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(addr.size() == 4 ? AF_INET : AF_INET6, const_cast<unsigned char*>(addr.data()), buf,
                sizeof buf);
    return buf;
}

std::optional<IpBytes> ipOfSocketAddress(const void* address, std::size_t length) {
    return detail::ipOf<sockaddr_in, sockaddr_in6, ADDRESS_FAMILY>(address, length, AF_INET,
                                                                   AF_INET6);
}

SocketHandle openSocket(int family, int type, int protocol) {
    ensureWinsock();
    // As socket() makes it (overlapped), but not inheritable.
    SOCKET s = ::WSASocketW(family, type, protocol, nullptr, 0,
                            WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    // SOCKET is unsigned, so failure is found by comparing with INVALID_SOCKET and not by a sign
    // test.
    return s == INVALID_SOCKET ? Socket::kNone : SocketHandle(s);
}

Result<std::vector<IpBytes>> lookupHost(const std::string& host) {
    ensureWinsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    // Winsock's getaddrinfo returns ordinary Windows socket error codes, so the system's message
    // text covers them.
    if (rc != 0) return systemError(rc);
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(res, &::freeaddrinfo);
    return detail::addressesOf<sockaddr_in, sockaddr_in6>(res, AF_INET, AF_INET6);
}

Result<Socket> connectTcp(const Context& ctx, const IpBytes& ip, int port,
                          const ConnectOptions& opts) {
    ensureWinsock();
    sockaddr_storage ss;
    int len = 0;
    // The port is put in network order first, so 443 (0x01BB) is stored as the bytes 01 BB. ip
    // must have 4 or 16 bytes, because sizes other than 4 take the IPv6 layout.
    int family = detail::socketAddressOf<sockaddr_in, sockaddr_in6>(
        ip, htons(static_cast<u_short>(port)), AF_INET, AF_INET6, ss, len);
    Event cancel;
    if (!cancel.ok()) return systemError(::WSAGetLastError());
    // Destroyed before the event it sets, because it is declared later.
    auto sub = ctx.onCancel([&cancel] { cancel.set(); });

    // Not inheritable, so child programs never hold our connections.
    SOCKET raw =
        ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (raw == INVALID_SOCKET) return systemError(::WSAGetLastError());
    // From here the handle has an owner, so the error returns below close it.
    Socket s{SocketHandle(raw)};
    BOOL on = TRUE;
    ::setsockopt(raw, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    // This call takes milliseconds: the default 30 s becomes 30000, used as both idle time and
    // probe interval.
    ULONG period = ULONG(std::chrono::milliseconds(opts.keepAlive).count());
    tcp_keepalive ka{1, period, period};
    DWORD got = 0;
    ::WSAIoctl(raw, SIO_KEEPALIVE_VALS, &ka, sizeof ka, nullptr, 0, &got, nullptr, nullptr);

    Event connected;
    if (!connected.ok()) return systemError(::WSAGetLastError());
    // Also makes the socket non-blocking, which is how it is handed on.
    if (::WSAEventSelect(raw, connected.get(), FD_CONNECT) != 0)
        return systemError(::WSAGetLastError());
    // Ends the event selection on return, before connected closes its event, since locals are
    // destroyed in reverse order. It keeps the raw handle because a successful return has already
    // moved s into the result.
    struct Detach {
        SOCKET s;
        ~Detach() { ::WSAEventSelect(s, nullptr, 0); }
    } detach{raw};
    if (::connect(raw, reinterpret_cast<sockaddr*>(&ss), len) == 0) return s;
    // A non-blocking connect normally reports WSAEWOULDBLOCK while it goes on; other codes are
    // final.
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return systemError(::WSAGetLastError());

    auto done = detail::awaitConnect(ctx, opts.timeout, [&](std::chrono::milliseconds left) {
        std::optional<Status> outcome;
        // Order matters: index 0 is the connect, and when both are set the wait reports the lowest
        // index.
        WSAEVENT events[2] = {connected.get(), cancel.get()};
        DWORD r = ::WSAWaitForMultipleEvents(2, events, FALSE, DWORD(left.count()), FALSE);
        if (r == WSA_WAIT_FAILED) outcome = systemError(::WSAGetLastError());
        // A cancellation, a timeout or a failed wait ends here; with an empty outcome awaitConnect
        // checks ctx and the time left and may wait again.
        if (r != WSA_WAIT_EVENT_0) return outcome;
        WSANETWORKEVENTS ne{};
        // Fetching the record also resets the event, so a wake-up without FD_CONNECT leads to
        // another wait instead of a spin.
        if (::WSAEnumNetworkEvents(raw, connected.get(), &ne) != 0) {
            outcome = systemError(::WSAGetLastError());
        } else if (ne.lNetworkEvents & FD_CONNECT) {
            int err = ne.iErrorCode[FD_CONNECT_BIT];
            outcome = err != 0 ? Status(systemError(err)) : Status{};
        }
        return outcome;
    });
    if (!done) return done.error();
    return s;
}

}  // namespace tw::platform
