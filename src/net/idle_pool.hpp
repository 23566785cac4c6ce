#pragma once
// Idle keep-alive connections, each held by the curl multi handle whose
// connection cache keeps it open. Bounded in all and per origin; an entry
// idle longer than the limit is closed by a background sweep.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "net/curl/multi.hpp"

namespace tw::net {

struct PoolLimits {
    std::size_t total = 24;
    std::size_t perHost = 4;
    std::chrono::milliseconds idle{45000};
};

class IdlePool {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // sweep = false leaves closing expired entries to take/put/expire (tests).
    explicit IdlePool(PoolLimits limits, Clock clock = {}, bool sweep = true);
    ~IdlePool();
    IdlePool(const IdlePool&) = delete;
    IdlePool& operator=(const IdlePool&) = delete;

    // The most recently returned handle for the origin, or an empty one.
    curl::Multi take(const std::string& origin);
    // Keeps the handle, closing the oldest ones beyond the limits.
    void put(const std::string& origin, curl::Multi handle);
    // Closes every entry idle for the limit or longer.
    void expire();

    std::size_t size() const;
    std::size_t size(const std::string& origin) const;

  private:
    struct Entry {
        std::string origin;
        curl::Multi handle;
        std::chrono::steady_clock::time_point since;
    };
    std::chrono::steady_clock::time_point now() const;
    void collectExpired(std::list<Entry>& out);
    void sweepLoop();

    PoolLimits limits_;
    Clock clock_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::list<Entry> entries_;  // oldest first
    bool stopping_ = false;
    std::thread sweeper_;
};

}  // namespace tw::net
