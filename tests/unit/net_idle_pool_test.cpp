#include <gtest/gtest.h>

#include "net/idle_pool.hpp"

#include "net/curl/multi.hpp"

namespace tw::net {
namespace {

using namespace std::chrono_literals;

curl::Multi makeMulti() {
    return curl::Multi::create().value();
}

struct ManualClock {
    std::chrono::steady_clock::time_point t{};
    IdlePool::Clock fn() {
        return [this] { return t; };
    }
};

TEST(NetIdlePool, BoundsIdleConnectionsInAllAndPerHost) {
    ManualClock clock;
    IdlePool pool(PoolLimits{5, 2, 45s}, clock.fn(), false);
    CURLM* newestA = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto m = makeMulti();
        newestA = m.get();
        pool.put("a", std::move(m));
    }
    EXPECT_EQ(pool.size("a"), 2u);
    for (const char* host : {"b", "c", "d"}) pool.put(host, makeMulti());
    EXPECT_EQ(pool.size(), 5u);
    pool.put("e", makeMulti());  // the oldest entry overall ("a") goes
    EXPECT_EQ(pool.size(), 5u);
    EXPECT_EQ(pool.size("a"), 1u);
    auto taken = pool.take("a");
    EXPECT_EQ(taken.get(), newestA);
    EXPECT_FALSE(pool.take("a"));
    EXPECT_FALSE(pool.take("zzz"));
}

TEST(NetIdlePool, ClosesEntriesIdleForTheLimit) {
    ManualClock clock;
    IdlePool pool(PoolLimits{24, 4, 45s}, clock.fn(), false);
    pool.put("a", makeMulti());
    clock.t += 30s;
    pool.put("b", makeMulti());
    clock.t += 14s;
    pool.expire();
    EXPECT_EQ(pool.size(), 2u);
    clock.t += 1s;
    pool.expire();
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_FALSE(pool.take("a"));
    clock.t += 45s;
    EXPECT_FALSE(pool.take("b"));
}

}  // namespace
}  // namespace tw::net
