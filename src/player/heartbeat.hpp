#pragma once
// The instant of the last heartbeat, on the monotonic clock.
#include <chrono>
#include <mutex>

namespace tw::player {

class Heartbeat {
  public:
    using Clock = std::chrono::steady_clock;
    Heartbeat() : last_(Clock::now()) {}
    void beat() {
        std::lock_guard lock(mu_);
        last_ = Clock::now();
    }
    Clock::duration sinceLast() const {
        std::lock_guard lock(mu_);
        return Clock::now() - last_;
    }

  private:
    mutable std::mutex mu_;
    Clock::time_point last_;
};

}  // namespace tw::player
