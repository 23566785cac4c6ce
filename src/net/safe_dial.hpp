#pragma once
// Dialing for the media client: resolve, apply the address policy to every
// resolved address and connect only to accepted ones, in resolver order.
#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/client.hpp"

namespace tw::net {

// An owned, connected socket.
class Socket {
  public:
    Socket() = default;
    explicit Socket(curl_socket_t fd) : fd_(fd) {}
    ~Socket();
    Socket(Socket&& o) noexcept : fd_(o.release()) {}
    Socket& operator=(Socket&& o) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    curl_socket_t get() const { return fd_; }
    curl_socket_t release() {
        curl_socket_t fd = fd_;
        fd_ = CURL_SOCKET_BAD;
        return fd;
    }

  private:
    curl_socket_t fd_ = CURL_SOCKET_BAD;
};

using Resolver = std::function<Result<std::vector<IpBytes>>(const Context&, const std::string&)>;
using AddressPolicy = std::function<bool(const IpBytes&)>;

struct Dialer {
    Resolver resolve;                                // empty: systemResolve
    AddressPolicy allow;                             // empty: publicIP
    std::chrono::milliseconds connectTimeout{9000};  // per address
    std::chrono::seconds keepAlive{30};
};

// The system resolver for IPv4 and IPv6 together, bound to ctx.
Result<std::vector<IpBytes>> systemResolve(const Context& ctx, const std::string& host);

// The address bytes of an IP literal, or nullopt.
std::optional<IpBytes> parseIP(std::string_view text);
// Text form of an address ("192.0.2.1", "2001:db8::1").
std::string ipText(const IpBytes& addr);

// "host:port" split; IPv6 hosts come in brackets.
struct HostPort {
    std::string host;
    std::string port;
};
Result<HostPort> splitHostPort(std::string_view address);
std::string joinHostPort(std::string_view host, std::string_view port);

// Connects to the first address of host that the policy accepts and that
// answers. A refused address costs no connection attempt.
Result<Socket> safeDial(const Context& ctx, std::string_view network, std::string_view address,
                        const Dialer& dialer);

}  // namespace tw::net
