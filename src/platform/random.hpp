#pragma once
#include <cstddef>
#include <string>

#include "core/result.hpp"

namespace tw::platform {

// Bytes from the operating system's cryptographic random source.
Result<std::string> randomBytes(std::size_t count);
// A random unsigned 32-bit number from the same source.
Result<unsigned> randomU32();

}  // namespace tw::platform
