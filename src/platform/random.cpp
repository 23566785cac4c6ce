/*
 * Copies four random bytes into an unsigned number, passing a failed draw on.
 */
#include "platform/random.hpp"

#include <cstring>

namespace tw::platform {

Result<unsigned> randomU32() {
    auto b = randomBytes(4);
    if (!b) return b.error();
    unsigned v = 0;
    std::memcpy(&v, b->data(), 4);
    return v;
}

}  // namespace tw::platform
