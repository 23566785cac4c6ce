#include "platform/file_limit.hpp"

namespace tw::platform {

// Sockets are handles, which have no per-process limit worth knowing.
std::optional<std::size_t> raiseOpenFileLimit() {
    return std::nullopt;
}

}  // namespace tw::platform
