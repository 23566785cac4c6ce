#include <gtest/gtest.h>

#include "http/connection_cap.hpp"

namespace tw::http {
namespace {

TEST(ConnectionCap, FollowsTheDescriptorLimitUpToTheCeiling) {
    struct Case {
        std::size_t limit, ceiling, cap;
    };
    const Case cases[] = {
        {1024, 4096, 192},      // the usual default soft limit: (1024 - 64) / 5
        {256, 4096, 38},        //
        {20544, 4096, 4096},    // (20544 - 64) / 5 = 4096 exactly
        {20549, 4096, 4096},    //
        {1048576, 4096, 4096},  // a raised limit leaves the ceiling
        {1024, 100, 100},       // a lower ceiling stays
        {100, 4096, 16},        // never below the floor
        {10, 4096, 16},         //
        {0, 4096, 16},          //
        {10, 8, 8},             // the ceiling wins over the floor
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connectionCap(c.limit, c.ceiling), c.cap) << c.limit << " " << c.ceiling;
    }
}

}  // namespace
}  // namespace tw::http
