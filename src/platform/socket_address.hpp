#pragma once
// Outbound addresses and sockets: IP literals, the system resolver, and a
// TCP connect that a time limit or a cancellation ends at once.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.hpp"
#include "core/result.hpp"
#include "platform/socket_watch.hpp"

namespace tw::platform {

// An IPv4 (4 bytes) or IPv6 (16 bytes) address in network order.
using IpBytes = std::vector<unsigned char>;

// The address bytes of an IP literal, or nullopt.
std::optional<IpBytes> parseIP(std::string_view text);
// Text form of an address ("192.0.2.1", "2001:db8::1"); "?" for other sizes.
std::string ipText(const IpBytes& addr);

// The address of a system socket address (an IPv4 or IPv6 one, as the
// system lays it out, length bytes long), or nullopt for any other family.
std::optional<IpBytes> ipOfSocketAddress(const void* address, std::size_t length);

// The system resolver for IPv4 and IPv6 together, blocking: every address
// once, in resolver order. The error text is the resolver's own reason.
Result<std::vector<IpBytes>> lookupHost(const std::string& host);

// An owned socket, closed on destruction.
class Socket {
  public:
    static constexpr SocketHandle kNone = -1;

    Socket() = default;
    explicit Socket(SocketHandle s) : s_(s) {}
    ~Socket();
    Socket(Socket&& o) noexcept : s_(o.release()) {}
    Socket& operator=(Socket&& o) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    SocketHandle get() const { return s_; }
    SocketHandle release() {
        SocketHandle s = s_;
        s_ = kNone;
        return s;
    }

  private:
    SocketHandle s_ = kNone;
};

// A new, unconnected socket with socket()'s three arguments that child
// programs do not inherit, or Socket::kNone.
SocketHandle openSocket(int family, int type, int protocol);

struct ConnectOptions {
    std::chrono::milliseconds timeout{9000};
    std::chrono::seconds keepAlive{30};  // idle time and probe interval
};

// A non-blocking TCP connect to one address, waited for until it completes,
// the time limit passes (timedOut, "i/o timeout") or ctx is cancelled
// (cancelled). The socket comes back connected, non-blocking, not inherited
// by child programs, with keep-alive probes on. Other failures are io errors
// with the system's text.
Result<Socket> connectTcp(const Context& ctx, const IpBytes& ip, int port,
                          const ConnectOptions& opts);

}  // namespace tw::platform
