#pragma once
// The whole body of a response of our outbound clients, expecting it to end
// cleanly (a test failure otherwise).
#include <gtest/gtest.h>

#include <string>

#include "net/client.hpp"

namespace tw::test {

inline std::string readAll(net::Response& r) {
    std::string out;
    char buf[4096];
    for (;;) {
        auto n = r.body().read(buf);
        if (!n) {
            EXPECT_TRUE(isEOF(n.error())) << n.error().text;
            return out;
        }
        out.append(buf, *n);
    }
}

}  // namespace tw::test
