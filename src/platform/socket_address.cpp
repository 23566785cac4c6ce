/*
 * Moves socket ownership and runs the waiting loop that both connect back ends share, each
 * supplying its own single wait.
 */
#include "platform/socket_address.hpp"

#include "platform/socket_address_detail.hpp"

namespace tw::platform {

Socket& Socket::operator=(Socket&& o) noexcept {
    if (this != &o) {
        // Takes the old handle and closes it at the end of this block.
        Socket old(release());
        s_ = o.release();
    }
    return *this;
}

namespace detail {

Status awaitConnect(const Context& ctx, std::chrono::milliseconds timeout,
                    const ConnectWait& waitOnce) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (ctx.cancelled()) return Error{ErrorKind::cancelled, "cancelled"};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Truncation turns 0.6 ms into 0, so waitOnce gets at least 1 ms and never a negative
        // timeout.
        if (left.count() <= 0) return Error{ErrorKind::timedOut, "i/o timeout"};
        if (auto outcome = waitOnce(left)) return *outcome;
    }
}

}  // namespace detail

}  // namespace tw::platform
