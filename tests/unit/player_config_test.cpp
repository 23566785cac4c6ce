// The shipped idle exit: the heartbeat is looked at every 15 s, and more than
// 90 s without a beat ends the player. The tests of the exit itself run with
// short values through the harness.
#include <gtest/gtest.h>

#include <chrono>

#include "player/app.hpp"

using namespace std::chrono_literals;

namespace tw::player {
namespace {

TEST(PlayerConfig, IdleExitChecksEveryFifteenSecondsAndEndsAfterNinety) {
    const Config configs[] = {Config{}, productionConfig()};
    for (const auto& c : configs) {
        EXPECT_EQ(c.idleStep, 15s);
        EXPECT_EQ(c.idleLimit, 90s);
    }
}

}  // namespace
}  // namespace tw::player
