/*
 * Fills a string with kernel random bytes, asking again until all count bytes have arrived.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/random.hpp"

namespace tw::platform {

Result<std::string> randomBytes(std::size_t count) {
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = ::getrandom(out.data() + got, count - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{std::string("random source: ") + std::strerror(errno)};
        }
        // A call may give fewer bytes than asked, so the next one continues behind them.
        got += std::size_t(n);
    }
    return out;
}

}  // namespace tw::platform
