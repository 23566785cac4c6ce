#pragma once
// The address conversions both socket back ends share. Templates over the
// system's socket structures, so that this header needs none of the system
// headers itself; the back ends instantiate them with their own types.
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "platform/socket_address.hpp"

namespace tw::platform::detail {

// Every IPv4 and IPv6 address of a getaddrinfo answer once, in its order.
template <class In4, class In6, class AddrInfo>
std::vector<IpBytes> addressesOf(const AddrInfo* list, int af4, int af6) {
    std::vector<IpBytes> out;
    for (const AddrInfo* a = list; a; a = a->ai_next) {
        IpBytes ip;
        if (a->ai_family == af4) {
            const auto* p = reinterpret_cast<const unsigned char*>(
                &reinterpret_cast<const In4*>(a->ai_addr)->sin_addr);
            ip.assign(p, p + 4);
        } else if (a->ai_family == af6) {
            const auto* p = reinterpret_cast<const unsigned char*>(
                &reinterpret_cast<const In6*>(a->ai_addr)->sin6_addr);
            ip.assign(p, p + 16);
        } else {
            continue;
        }
        bool seen = false;
        for (const auto& o : out) seen = seen || o == ip;
        if (!seen) out.push_back(std::move(ip));
    }
    return out;
}

// The address bytes of a socket address of family af4 or af6.
template <class In4, class In6, class Family>
std::optional<IpBytes> ipOf(const void* address, std::size_t length, int af4, int af6) {
    if (length < sizeof(Family)) return std::nullopt;
    Family family;
    std::memcpy(&family, address, sizeof family);
    if (int(family) == af4 && length >= sizeof(In4)) {
        In4 a;
        std::memcpy(&a, address, sizeof a);
        const auto* p = reinterpret_cast<const unsigned char*>(&a.sin_addr);
        return IpBytes(p, p + 4);
    }
    if (int(family) == af6 && length >= sizeof(In6)) {
        In6 a;
        std::memcpy(&a, address, sizeof a);
        const auto* p = reinterpret_cast<const unsigned char*>(&a.sin6_addr);
        return IpBytes(p, p + 16);
    }
    return std::nullopt;
}

template <class Family, class Port, class Addr>
void setAddress(Family& family, Port& port, Addr& addr, int af, unsigned short netPort,
                const IpBytes& ip) {
    family = Family(af);
    port = netPort;
    std::memcpy(&addr, ip.data(), ip.size());
}

// Fills storage with the socket address of ip and a port already in network
// order; returns the address family and sets len.
template <class In4, class In6, class Storage, class Len>
int socketAddressOf(const IpBytes& ip, unsigned short netPort, int af4, int af6, Storage& ss,
                    Len& len) {
    std::memset(&ss, 0, sizeof ss);
    if (ip.size() == 4) {
        auto* a = reinterpret_cast<In4*>(&ss);
        setAddress(a->sin_family, a->sin_port, a->sin_addr, af4, netPort, ip);
        len = Len(sizeof *a);
        return af4;
    }
    auto* a = reinterpret_cast<In6*>(&ss);
    setAddress(a->sin6_family, a->sin6_port, a->sin6_addr, af6, netPort, ip);
    len = Len(sizeof *a);
    return af6;
}

// Waits for a connect in progress: waitOnce(left) blocks at most left (or
// until ctx's wake-up) and returns the outcome once the connect has one.
// Cancellation and the time limit are checked between waits.
using ConnectWait = std::function<std::optional<Status>(std::chrono::milliseconds left)>;
Status awaitConnect(const Context& ctx, std::chrono::milliseconds timeout,
                    const ConnectWait& waitOnce);

}  // namespace tw::platform::detail
