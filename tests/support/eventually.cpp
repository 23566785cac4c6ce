/*
 * Polls a condition every 5 ms against a steady-clock deadline.
 */
#include "support/eventually.hpp"

#include <thread>

namespace tw::test {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Catches a state reached during the last sleep; a zero timeout still looks once.
    return done();
}

}  // namespace tw::test
