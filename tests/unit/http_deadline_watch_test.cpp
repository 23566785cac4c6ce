#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "http/deadline_watch.hpp"

using namespace std::chrono_literals;

namespace tw::http {
namespace {

// Records the sockets the watch expires instead of shutting them down.
struct Recorder {
    std::mutex mu;
    std::vector<platform::SocketHandle> expired;
    DeadlineWatch::Expire fn() {
        return [this](platform::SocketHandle s) {
            std::lock_guard lock(mu);
            expired.push_back(s);
        };
    }
    std::vector<platform::SocketHandle> seen() {
        std::lock_guard lock(mu);
        return expired;
    }
};

bool waitFor(Recorder& r, std::size_t n) {
    for (int i = 0; i < 400; ++i) {
        if (r.seen().size() >= n) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(DeadlineWatch, ExpiresInDeadlineOrderAndNeverAfterDisarm) {
    Recorder rec;
    DeadlineWatch watch(rec.fn());
    auto now = DeadlineWatch::Clock::now();
    watch.arm(1, 11, now + 120ms);
    watch.arm(2, 12, now + 40ms);
    watch.arm(3, 13, now + 80ms);
    watch.disarm(3);
    ASSERT_TRUE(waitFor(rec, 2));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rec.seen(), (std::vector<platform::SocketHandle>{12, 11}));
}

TEST(DeadlineWatch, ReArmingMovesTheDeadline) {
    Recorder rec;
    DeadlineWatch watch(rec.fn());
    auto now = DeadlineWatch::Clock::now();
    watch.arm(1, 11, now + 30ms);
    watch.arm(1, 11, now + 10s);
    watch.arm(2, 12, now + 60ms);
    ASSERT_TRUE(waitFor(rec, 1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rec.seen(), (std::vector<platform::SocketHandle>{12}));
}

// The watch waits on the earliest deadline while connections disarm theirs
// and arm new ones; a wait on an entry that was freed meanwhile is what an
// address-sanitizer build of this test reports.
TEST(DeadlineWatch, DisarmingTheDeadlineBeingWaitedOnIsSafe) {
    Recorder rec;
    DeadlineWatch watch(rec.fn());
    for (int round = 0; round < 50; ++round) {
        {
            auto armed = watch.scoped(1, 11, DeadlineWatch::Clock::now() + 2ms);
            std::this_thread::sleep_for(1ms);
        }
        watch.arm(2, 12, DeadlineWatch::Clock::now() + 1h);
        std::this_thread::sleep_for(3ms);
        watch.disarm(2);
    }
    for (auto s : rec.seen()) EXPECT_EQ(s, 11);
}

}  // namespace
}  // namespace tw::http
