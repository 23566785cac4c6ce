// The server's socket helpers on Winsock: peer-close reports and readiness.
#include <winsock2.h>
// winsock2.h first.
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/socket_watch.hpp"

namespace {

using namespace std::chrono_literals;

// Tests the socket helpers on real loopback connections. Pair builds both ends of a connection,
// the test acts as the remote peer on the client end, and the helpers get the server end.
// PeerWatch delivers its reports through a callback into Reports, where the test waits for them.
// Winsock must be declared first in a test, so that it is destroyed last, after the sockets.
struct Winsock {
    Winsock() {
        WSADATA d;
        ::WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~Winsock() { ::WSACleanup(); }
};

struct Sock {
    SOCKET s = INVALID_SOCKET;
    explicit Sock(SOCKET v = INVALID_SOCKET) : s(v) {}
    Sock(const Sock&) = delete;
    Sock& operator=(const Sock&) = delete;
    ~Sock() { close(); }
    // Resetting s makes a second call do nothing, so the destructor may follow an explicit close.
    void close() {
        if (s != INVALID_SOCKET) ::closesocket(s);
        s = INVALID_SOCKET;
    }
};

// A connected pair over 127.0.0.1: [0] the client end, [1] the accepted end.
struct Pair {
    Sock client, server;
    Pair() {
        Sock l(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(l.s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(l.s, 1);
        // The bind asked for port 0, which lets the system choose a free one; this reads the
        // chosen port back into a for the connect.
        int len = sizeof a;
        ::getsockname(l.s, reinterpret_cast<sockaddr*>(&a), &len);
        client.s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ::connect(client.s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // One thread can do both ends, since the listen queue completes the connect before accept
        // is called. The listener closes on return, the accepted socket stays open.
        server.s = ::accept(l.s, nullptr, nullptr);
    }
};

struct Reports {
    std::mutex mu;
    std::condition_variable cv;
    // A multiset, so that a repeated report of one id shows up as a count of 2.
    std::multiset<unsigned long> ids;
    void add(unsigned long id) {
        std::lock_guard lock(mu);
        ids.insert(id);
        cv.notify_all();
    }
    bool waitFor(unsigned long id, std::chrono::milliseconds limit) {
        std::unique_lock lock(mu);
        // The condition is checked before sleeping, so a report that came earlier is not missed.
        return cv.wait_for(lock, limit, [&] { return ids.count(id) > 0; });
    }
    std::size_t count(unsigned long id) {
        std::lock_guard lock(mu);
        return ids.count(id);
    }
};

TEST(WindowsSockets, ReportsEachClosedPeerOnce) {
    Winsock ws;
    // Declared before watch, whose callback uses it, and so destroyed after it.
    Reports reports;
    tw::platform::PeerWatch watch([&](unsigned long id) { reports.add(id); });
    Pair a, b, removed;
    watch.add(tw::platform::SocketHandle(a.server.s), 1);
    watch.add(tw::platform::SocketHandle(b.server.s), 2);
    watch.add(tw::platform::SocketHandle(removed.server.s), 3);
    watch.remove(tw::platform::SocketHandle(removed.server.s));
    // Unread bytes are a pipelined request, not a close.
    ASSERT_EQ(::send(b.client.s, "GET", 3, 0), 3);
    a.client.close();
    removed.client.close();
    ASSERT_TRUE(reports.waitFor(1, 10s));
    EXPECT_EQ(reports.count(2), 0u);
    // b's bytes are read, as the server would, then b's peer goes too.
    char buf[8];
    ASSERT_EQ(::recv(b.server.s, buf, sizeof buf, 0), 3);
    b.client.close();
    ASSERT_TRUE(reports.waitFor(2, 10s));
    // Checked only after the second report, which gives a wrong repeat for id 1 time to arrive.
    EXPECT_EQ(reports.count(1), 1u);
    EXPECT_EQ(reports.count(3), 0u);
}

TEST(WindowsSockets, WaitReadableAndShutdown) {
    Winsock ws;
    Pair p;
    auto h = tw::platform::SocketHandle(p.server.s);
    EXPECT_FALSE(tw::platform::waitReadable(h, 50ms));
    ASSERT_EQ(::send(p.client.s, "x", 1, 0), 1);
    EXPECT_TRUE(tw::platform::waitReadable(h, 10s));
    char c;
    ASSERT_EQ(::recv(p.server.s, &c, 1, 0), 1);
    // After shutting down, the peer sees the end of the stream.
    tw::platform::shutdownSocket(h);
    // recv returns 0 for an orderly end of the stream and a negative value for an error.
    EXPECT_EQ(::recv(p.client.s, &c, 1, 0), 0);
}

}  // namespace
