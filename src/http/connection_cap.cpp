/*
 * Turns a descriptor limit into a connection limit: 1024 descriptors give (1024 - 64) / 5 = 192.
 */
#include "http/connection_cap.hpp"

#include <algorithm>

namespace tw::http {

std::size_t connectionCap(std::size_t descriptorLimit, std::size_t ceiling) {
    std::size_t room = descriptorLimit > kDescriptorsReserved
                           ? (descriptorLimit - kDescriptorsReserved) / kDescriptorsPerConnection
                           : 0;
    // The ceiling is applied last, so it wins even below kMinConnections.
    return std::min(ceiling, std::max(room, kMinConnections));
}

}  // namespace tw::http
