/*
 * Keeps idle connections for reuse: put files a handle under its origin, take gives it back, and a
 * background thread closes those not claimed in time. They share entries_ under mu_, appended in
 * time order so that the front expires first. Expired or displaced entries are first moved to a
 * local list, so that closing connections does not hold the lock.
 */
#include "net/idle_pool.hpp"

#include <algorithm>

namespace tw::net {

IdlePool::IdlePool(PoolLimits limits, Clock clock, bool sweep)
    : limits_(limits), clock_(std::move(clock)) {
    if (sweep) sweeper_ = std::thread([this] { sweepLoop(); });
}

IdlePool::~IdlePool() {
    {
        // Set under the lock so that the sweeper cannot miss it between its check and its wait.
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
}

std::chrono::steady_clock::time_point IdlePool::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

// The caller must hold mu_. An entry idle for exactly the limit counts as expired, which matches
// the moment sweepLoop wakes for.
void IdlePool::collectExpired(std::list<Entry>& out) {
    auto t = now();
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto next = std::next(it);
        if (t - it->since >= limits_.idle) out.splice(out.end(), entries_, it);
        it = next;
    }
}

curl::Multi IdlePool::take(const std::string& origin) {
    std::list<Entry> closing;  // closed after the lock is released
    std::lock_guard lock(mu_);
    collectExpired(closing);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->origin == origin) {
            curl::Multi h = std::move(it->handle);
            entries_.erase(std::next(it).base());
            return h;
        }
    }
    return {};
}

void IdlePool::put(const std::string& origin, curl::Multi handle) {
    std::list<Entry> closing;
    {
        std::lock_guard lock(mu_);
        collectExpired(closing);
        std::size_t same = 0;
        for (const auto& e : entries_) same += e.origin == origin;
        // Done before the total check, so one eviction can serve both: at 24 of 24 with 4 of this
        // origin, 23 remain and no other origin loses one.
        if (same >= limits_.perHost) {
            auto it = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const Entry& e) { return e.origin == origin; });
            closing.splice(closing.end(), entries_, it);
        }
        if (entries_.size() >= limits_.total && !entries_.empty())
            closing.splice(closing.end(), entries_, entries_.begin());
        if (limits_.total > 0 && limits_.perHost > 0)
            entries_.push_back(Entry{origin, std::move(handle), now()});
    }
    // The sweeper may be waiting without a time limit on an empty list.
    cv_.notify_all();
}

void IdlePool::expire() {
    std::list<Entry> closing;
    std::lock_guard lock(mu_);
    collectExpired(closing);
}

std::size_t IdlePool::size() const {
    std::lock_guard lock(mu_);
    return entries_.size();
}

std::size_t IdlePool::size(const std::string& origin) const {
    std::lock_guard lock(mu_);
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [&](const Entry& e) { return e.origin == origin; }));
}

void IdlePool::sweepLoop() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
        if (entries_.empty()) {
            cv_.wait(lock);
        } else {
            cv_.wait_until(lock, entries_.front().since + limits_.idle);
        }
        std::list<Entry> closing;
        collectExpired(closing);
        lock.unlock();
        closing.clear();
        lock.lock();
    }
}

}  // namespace tw::net
