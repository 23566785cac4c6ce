#pragma once
// The number of descriptors (files and sockets) the process may hold open.
#include <cstddef>
#include <optional>

namespace tw::platform {

// Raises the process's own limit on open descriptors as far as it is allowed
// to (on Linux the soft limit to the hard one) and returns the limit then in
// force; nullopt where sockets have no such limit (Windows).
std::optional<std::size_t> raiseOpenFileLimit();

}  // namespace tw::platform
