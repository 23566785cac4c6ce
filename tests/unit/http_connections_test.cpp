#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "http/connections.hpp"

namespace tw::http {
namespace {

// Both ends of a local stream socket: the server's end goes to Connections,
// the client's end shows whether it was shut down.
struct Pair {
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~Pair() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    platform::SocketHandle server() const { return fd[0]; }
    bool shutDown() const {
        char c;
        return ::recv(fd[1], &c, 1, MSG_DONTWAIT) == 0;
    }
    int fd[2] = {-1, -1};
};

// Room goes to whichever connection was accepted first, even when its thread
// only begins to wait after a later one was accepted (a loaded machine starts
// threads late), and after a request, the one idle longest.
TEST(Connections, RoomIsMadeByTheConnectionWaitingSinceItWasAcceptedFirst) {
    Connections all;
    Pair a, b, c;
    auto first = all.open(a.server());
    auto second = all.open(b.server());
    second->waiting();
    first->waiting();  // its thread starts last
    ASSERT_TRUE(all.admit(2));
    EXPECT_TRUE(a.shutDown());
    EXPECT_FALSE(b.shutDown());

    // After a request, the wait starts again when the next one is awaited.
    auto third = all.open(c.server());
    third->waiting();
    ASSERT_TRUE(second->serving());
    second->waiting();
    ASSERT_TRUE(all.admit(2));
    EXPECT_TRUE(c.shutDown());
    EXPECT_FALSE(b.shutDown());
}

}  // namespace
}  // namespace tw::http
