#pragma once
// Dialing for the media client: resolve, apply the address policy to every
// resolved address and connect only to accepted ones, in resolver order.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/client.hpp"
#include "platform/socket_address.hpp"

namespace tw::net {

// An owned, connected socket.
using platform::ipText;
using platform::parseIP;
using platform::Socket;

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

// "host:port" split; IPv6 hosts come in brackets.
struct HostPort {
    std::string host;
    std::string port;
};
Result<HostPort> splitHostPort(std::string_view address);
std::string joinHostPort(std::string_view host, std::string_view port);

// Connects to the first address of host that the policy accepts and that
// answers. A refused address costs no connection attempt. Fails with kind
// refused when no address is both accepted and reachable.
Result<Socket> safeDial(const Context& ctx, std::string_view network, std::string_view address,
                        const Dialer& dialer);

}  // namespace tw::net
