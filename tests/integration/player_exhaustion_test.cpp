// The player as a process of its own (the test harness) under exhaustion
// from outside: an address-space cap, a descriptor limit, and floods of
// connections that hold or churn the server's places. Its page and its beat
// still get through.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.hpp"
#include "support/harness_process.hpp"
#include "support/http_client.hpp"
#include "support/sanitizer.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;

// The harness, started through `prlimit <limits> --`.
HarnessOptions underLimits(const std::vector<std::string>& limits) {
    HarnessOptions o;
    o.launcher = {"/usr/bin/prlimit"};
    o.launcher.insert(o.launcher.end(), limits.begin(), limits.end());
    o.launcher.push_back("--");
    return o;
}

// Connections of one kind that a thread keeps open: each one is made again
// as soon as the player closes it, as a client bent on holding places does.
class Flood {
  public:
    // open() makes one connection and sends what it holds the place with.
    Flood(std::size_t count, std::function<std::unique_ptr<HttpConnection>()> open)
        : thread_([this, count, open = std::move(open)] {
              std::vector<std::unique_ptr<HttpConnection>> held(count);
              std::vector<pollfd> fds(count);
              char scratch[4096];
              while (!stop_) {
                  for (std::size_t i = 0; i < count && !stop_; ++i) {
                      if (held[i]) continue;
                      try {
                          held[i] = open();
                          ++opened_;
                      } catch (const std::exception&) {
                          // Refused: tried again on the next round.
                      }
                  }
                  for (std::size_t i = 0; i < count; ++i)
                      fds[i] = {held[i] ? held[i]->fd() : -1, POLLIN, 0};
                  if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
                  for (std::size_t i = 0; i < count; ++i) {
                      if (!fds[i].revents) continue;
                      // Answers are read and dropped; the end of the
                      // connection frees its place for the next one.
                      auto n = ::recv(fds[i].fd, scratch, sizeof scratch, MSG_DONTWAIT);
                      if (n == 0 || (n < 0 && errno != EAGAIN)) held[i].reset();
                  }
              }
          }) {}
    ~Flood() {
        stop_ = true;
        thread_.join();
    }
    std::size_t opened() const { return opened_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> opened_{0};
    std::thread thread_;
};

// With 1,500 idle keep-alive connections under an address-space cap that
// holds them only with small thread stacks (at the system's 8 MiB, about
// 120 fit in 1 GiB), the page is still served and the process lives on.
TEST(PlayerExhaustion, ThePageIsServedUnderAnAddressSpaceCap) {
#if defined(TW_ADDRESS_SANITIZER)
    GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
    constexpr int kHeld = 1500;
    HarnessProcess player;
    ASSERT_EQ(player.page().status, 200);
    const long sizeKiB = player.statusKiB("VmSize");
    ASSERT_GT(sizeKiB, 0);
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = rlim_t(sizeKiB) * 1024 + (1u << 30);
    ASSERT_EQ(::prlimit(player.pid(), RLIMIT_AS, &cap, nullptr), 0);
    std::vector<std::unique_ptr<HttpConnection>> held;
    int served = 0;
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(std::make_unique<HttpConnection>(player.port()));
        held.back()->send(player.request("GET", "state"));
        if (held.back()->read().status == 200) ++served;
    }
    EXPECT_EQ(served, kHeld);
    auto page = player.page();
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("app.js"), std::string::npos);
    EXPECT_EQ(player.beat().status, 204);
    EXPECT_TRUE(player.running());
}

// Linux's usual soft limit of 1,024 descriptors is raised to the hard one.
TEST(PlayerExhaustion, TheSoftDescriptorLimitIsRaisedToTheHardOne) {
    HarnessProcess player(underLimits({"--nofile=256:1536"}));
    ASSERT_EQ(player.page().status, 200);
    auto line = player.limitLine("Max open files");
    EXPECT_NE(line.find("1536                 1536"), std::string::npos) << line;
}

// More clients than the player may hold connections (its descriptor limit
// makes the cap 38; the flood is over half as large again, the ratio of the
// 4,200 clients against 4,096 places that once locked the page out, and
// more): slow headers that never end, idle keep-alive connections, and
// clients without the token that come back at once, all made again whenever
// closed. Every beat of the page gets through, and no accept fails for want
// of descriptors. bench_connection_flood runs the full-size flood.
TEST(PlayerExhaustion, EveryBeatGetsThroughAFloodOfConnections) {
    constexpr int kBeats = 7;
    HarnessProcess player(underLimits({"--nofile=256:256"}));
    ASSERT_EQ(player.page().status, 200);
    const int port = player.port();
    const std::string host = player.host();
    Flood slow(25, [&] {
        auto c = std::make_unique<HttpConnection>(port);
        c->send("GET / HTTP/1.1\r\nHost: " + host + "\r\n");
        return c;
    });
    Flood idle(25, [&] {
        auto c = std::make_unique<HttpConnection>(port);
        c->send(player.request("GET", "state"));
        return c;
    });
    Flood tokenless(10, [&] {
        auto c = std::make_unique<HttpConnection>(port);
        c->send("GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        return c;
    });
    // The flood is at full strength: each place has been taken several times.
    ASSERT_TRUE(eventually([&] { return slow.opened() + idle.opened() > 500; }, 120s));
    // The player ends only after 90 s without a beat (six of the page's), so
    // a beat may take a few tries while the flood churns: a slow machine (or
    // the sanitizer) can find every place busy for a moment. Before the fix
    // the flood locked the page out for good: not one beat in seven got
    // through.
    for (int i = 0; i < kBeats; ++i) {
        EXPECT_TRUE(eventually([&] { return player.beat().status == 204; }, 15s))
            << "beat " << i << "; the log:\n"
            << player.log();
    }
    EXPECT_TRUE(eventually([&] { return player.page().status == 200; }, 15s));
    EXPECT_TRUE(player.running());
    EXPECT_EQ(player.log().find("Accept error"), std::string::npos) << player.log();
}

// Many more idle keep-alive connections than the descriptor limit allows
// sockets: the cap taken from the limit closes the longest idle ones in
// time, so no accept fails and the beat gets through. (With the fixed cap of
// 4,096, accepts fail for want of descriptors once about 240 are held.)
TEST(PlayerExhaustion, TheConnectionCapFollowsTheDescriptorLimit) {
    constexpr int kHeld = 400;
    HarnessProcess player(underLimits({"--nofile=256:256"}));
    ASSERT_EQ(player.page().status, 200);
    std::vector<std::unique_ptr<HttpConnection>> held;
    int served = 0;
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(std::make_unique<HttpConnection>(player.port()));
        held.back()->send(player.request("GET", "state"));
        if (held.back()->read().status == 200) ++served;
    }
    EXPECT_EQ(served, kHeld);
    EXPECT_EQ(player.beat().status, 204);
    EXPECT_TRUE(player.running());
    EXPECT_EQ(player.log().find("Accept error"), std::string::npos) << player.log();
}

}  // namespace
}  // namespace tw::test
