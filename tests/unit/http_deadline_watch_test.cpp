#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "http/deadline_watch.hpp"

using namespace std::chrono_literals;

namespace tw::http {
namespace {

using TimePoint = DeadlineWatch::Clock::time_point;

// The watch's time, moved by the test alone.
class TestClock {
  public:
    DeadlineWatch::Now fn() {
        return [this] { return now(); };
    }
    TimePoint now() {
        std::lock_guard lock(mu_);
        return now_;
    }
    void advance(std::chrono::milliseconds d) {
        std::lock_guard lock(mu_);
        now_ += d;
    }

  private:
    std::mutex mu_;
    TimePoint now_{std::chrono::hours(1000)};
};

// A socket no test arms: the marker of settle().
constexpr platform::SocketHandle kMarker = -7;
constexpr unsigned long kMarkerId = ~0ul;

// Records the sockets the watch expires instead of shutting them down.
class Recorder {
  public:
    DeadlineWatch::Expire fn() {
        return [this](platform::SocketHandle s) {
            std::lock_guard lock(mu_);
            if (s == kMarker)
                ++markers_;
            else
                expired_.push_back(s);
            changed_.notify_all();
        };
    }
    std::vector<platform::SocketHandle> seen() {
        std::lock_guard lock(mu_);
        return expired_;
    }
    int markers() {
        std::lock_guard lock(mu_);
        return markers_;
    }
    // The bound only ends a test whose watch never expires the marker.
    bool waitForMarkers(int n) {
        std::unique_lock lock(mu_);
        return changed_.wait_for(lock, 10s, [&] { return markers_ >= n; });
    }

  private:
    std::mutex mu_;
    std::condition_variable changed_;
    std::vector<platform::SocketHandle> expired_;
    int markers_ = 0;
};

// Returns once the watch has dealt with every deadline due by the clock: a
// marker armed for now expires after them, deadlines being taken in order
// and the marker's id sorting last among equal ones. Arming it also makes
// the watch look at the moved clock.
bool settle(DeadlineWatch& watch, Recorder& rec, TestClock& clock) {
    int n = rec.markers() + 1;
    watch.arm(kMarkerId, kMarker, clock.now());
    return rec.waitForMarkers(n);
}

using Sockets = std::vector<platform::SocketHandle>;

TEST(DeadlineWatch, ExpiresInDeadlineOrderAndNeverAfterDisarm) {
    TestClock clock;
    Recorder rec;
    DeadlineWatch watch(rec.fn(), clock.fn());
    auto start = clock.now();
    watch.arm(1, 11, start + 120ms);
    watch.arm(2, 12, start + 40ms);
    watch.arm(3, 13, start + 80ms);
    watch.disarm(3);
    ASSERT_TRUE(settle(watch, rec, clock));
    EXPECT_EQ(rec.seen(), Sockets{});
    clock.advance(39ms);  // just short of the earliest deadline
    ASSERT_TRUE(settle(watch, rec, clock));
    EXPECT_EQ(rec.seen(), Sockets{});
    clock.advance(161ms);  // past all of them at once
    ASSERT_TRUE(settle(watch, rec, clock));
    EXPECT_EQ(rec.seen(), (Sockets{12, 11}));
}

TEST(DeadlineWatch, ReArmingMovesTheDeadline) {
    TestClock clock;
    Recorder rec;
    DeadlineWatch watch(rec.fn(), clock.fn());
    auto start = clock.now();
    watch.arm(1, 11, start + 30ms);
    watch.arm(1, 11, start + 10s);
    watch.arm(2, 12, start + 60ms);
    clock.advance(100ms);
    ASSERT_TRUE(settle(watch, rec, clock));
    EXPECT_EQ(rec.seen(), Sockets{12});
    clock.advance(10s);  // the moved deadline still holds
    ASSERT_TRUE(settle(watch, rec, clock));
    EXPECT_EQ(rec.seen(), (Sockets{12, 11}));
}

// Connections disarm the very deadline the watch waits on and arm new ones;
// a wait on an entry that was freed meanwhile is what an address-sanitizer
// build of this test reports, and a disarmed deadline must never expire.
TEST(DeadlineWatch, DisarmingTheDeadlineBeingWaitedOnIsSafe) {
    TestClock clock;
    Recorder rec;
    DeadlineWatch watch(rec.fn(), clock.fn());
    for (int round = 0; round < 50; ++round) {
        {
            auto armed = watch.scoped(1, 11, clock.now() + 2ms);
            // The marker goes first; the watch then waits on deadline 1,
            // which leaves the scope while it does.
            ASSERT_TRUE(settle(watch, rec, clock));
        }
        watch.arm(2, 12, clock.now() + 1h);
        clock.advance(3ms);  // deadline 1 would be due now
        ASSERT_TRUE(settle(watch, rec, clock));
        watch.disarm(2);  // while the watch waits on it
    }
    EXPECT_EQ(rec.seen(), Sockets{});
}

// The server's own watch keeps the monotonic clock.
TEST(DeadlineWatch, WithoutAClockItUsesTheMonotonicOne) {
    Recorder rec;
    DeadlineWatch watch(rec.fn());
    auto before = DeadlineWatch::Clock::now();
    auto now = watch.now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, DeadlineWatch::Clock::now());
    watch.arm(kMarkerId, kMarker, now);
    EXPECT_TRUE(rec.waitForMarkers(1));
}

}  // namespace
}  // namespace tw::http
