/*
 * Fills a string from the system's preferred random generator in pieces, failing on the first
 * non-zero status.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include "platform/random.hpp"

namespace tw::platform {

Result<std::string> randomBytes(std::size_t count) {
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        // The size parameter is a 32-bit ULONG, so a 3 GiB request becomes three calls of 1 GiB.
        ULONG n = ULONG(std::min<std::size_t>(count - got, 1u << 30));
        NTSTATUS st = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + got), n,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (st != 0) return Error{"random source: status " + std::to_string(unsigned(st))};
        got += n;
    }
    return out;
}

}  // namespace tw::platform
