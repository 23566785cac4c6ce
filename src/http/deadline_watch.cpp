#include "http/deadline_watch.hpp"

namespace tw::http {

DeadlineWatch::DeadlineWatch(Expire expire, Now now)
    : expire_(std::move(expire)), now_(std::move(now)) {
    thread_ = std::thread([this] { run(); });
}

DeadlineWatch::~DeadlineWatch() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

DeadlineWatch::Clock::time_point DeadlineWatch::now() const {
    return now_ ? now_() : Clock::now();
}

void DeadlineWatch::arm(unsigned long id, platform::SocketHandle socket, Clock::time_point when) {
    {
        std::lock_guard lock(mu_);
        disarmLocked(id);
        // Both entries or neither: either may throw when memory runs out,
        // and the watch's thread relies on every queued id being armed.
        auto slot = armed_.try_emplace(id, when, socket).first;
        try {
            queue_.emplace(when, id);
        } catch (...) {
            armed_.erase(slot);
            throw;
        }
    }
    wake_.notify_one();
}

void DeadlineWatch::disarm(unsigned long id) {
    std::lock_guard lock(mu_);
    disarmLocked(id);
}

void DeadlineWatch::disarmLocked(unsigned long id) {
    auto it = armed_.find(id);
    if (it == armed_.end()) return;
    queue_.erase({it->second.first, id});
    armed_.erase(it);
}

void DeadlineWatch::run() {
    std::unique_lock lock(mu_);
    while (!stop_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        // A copy: the entry may be disarmed (and freed) while we wait.
        auto [when, id] = *queue_.begin();
        auto current = now();
        if (current < when) {
            // Measured on the watch's clock, slept on the real one: the
            // same for the monotonic clock, and for a clock a test drives
            // a wait that arm() ends once the test has moved it.
            wake_.wait_for(lock, when - current);
            continue;
        }
        auto it = armed_.find(id);
        expire_(it->second.second);
        armed_.erase(it);
        queue_.erase(queue_.begin());
    }
}

}  // namespace tw::http
