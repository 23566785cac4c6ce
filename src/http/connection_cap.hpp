#pragma once
// How many connections the server may hold with so many descriptors.
#include <cstddef>

namespace tw::http {

// Descriptors one connection may hold at most: its socket, and for a relay
// the upstream socket and what the transfer and a capture use besides.
inline constexpr std::size_t kDescriptorsPerConnection = 5;
// Descriptors kept for everything else (listener, log, watches, files).
inline constexpr std::size_t kDescriptorsReserved = 64;
// Never fewer connections than this, however low the limit.
inline constexpr std::size_t kMinConnections = 16;

// The cap for a process that may open limit descriptors, at most ceiling.
std::size_t connectionCap(std::size_t descriptorLimit, std::size_t ceiling);

}  // namespace tw::http
