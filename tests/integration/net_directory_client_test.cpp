// The directory client against scripted directory servers on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "net/client.hpp"
#include "support/eventually.hpp"
#include "support/loopback_server.hpp"
#include "support/read_all.hpp"
#include "support/thread_state.hpp"

namespace tw::net {
namespace {

using namespace std::chrono_literals;
using test::Conn;
using test::LoopbackServer;

using test::readAll;

// /hop/N redirects to /hop/N-1; /hop/0 answers a JSON text.
void redirector(Conn& c) {
    // Each pass serves one request on the kept-alive connection. An empty header or a failed write
    // means the client has gone and ends the handler.
    for (;;) {
        std::string h = c.readHeader();
        if (h.empty()) return;
        std::string target = test::requestTarget(h);
        // "/hop/" has five characters, so the rest is the number: /hop/9 gives 9 and the reply
        // points to /hop/8. std::stoi throws on anything else, so tests using this handler must
        // ask for /hop/N only.
        int n = std::stoi(target.substr(5));
        std::string reply = n == 0 ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n[]"
                                   : "HTTP/1.1 301 Moved\r\nLocation: /hop/" +
                                         std::to_string(n - 1) + "\r\nContent-Length: 0\r\n\r\n";
        if (!c.write(reply)) return;
    }
}

TEST(NetDirectoryClient, FollowsNineRedirectsAndStopsAtTheTenth) {
    LoopbackServer server(redirector);
    auto client = makeDirectoryClient();
    // Nine hops take ten requests, /hop/9 down to /hop/0, and still succeed. From /hop/10 the
    // tenth redirect would lead to /hop/0, and that one is refused.
    for (int hops : {0, 1, 9}) {
        auto r =
            get(Context::background(), *client, server.base() + "/hop/" + std::to_string(hops));
        ASSERT_TRUE(r.ok()) << hops << ": " << r.error().text;
        EXPECT_EQ((*r)->status, 200);
        // The Location header carries only a path, so this also checks that the client resolves it
        // against the server's base.
        EXPECT_EQ((*r)->finalUrl, server.base() + "/hop/0");
        EXPECT_EQ(readAll(**r), "[]");
    }
    for (int hops : {10, 11}) {
        auto r =
            get(Context::background(), *client, server.base() + "/hop/" + std::to_string(hops));
        ASSERT_FALSE(r.ok()) << hops;
        EXPECT_EQ(r.error().text, "stopped after 10 redirects");
    }
    // Keep-alive: every hop and request went over one pooled connection.
    EXPECT_EQ(server.connections(), 1);
}

TEST(NetDirectoryClient, SendsTheProductUserAgentWithoutCookies) {
    // The handler runs apart from the test body, and the promise hands the header across. It takes
    // one value only, so the handler is good for a single connection.
    std::promise<std::string> seen;
    LoopbackServer server([&](Conn& c) {
        seen.set_value(c.readHeader());
        c.write(test::httpResponse(200, "application/json", "{}", "Set-Cookie: a=b\r\n"));
    });
    auto client = makeDirectoryClient();
    auto r = get(Context::background(), *client, server.base() + "/json/stats");
    ASSERT_TRUE(r.ok()) << r.error().text;
    std::string h = seen.get_future().get();
    EXPECT_EQ(test::headerValue(h, "User-Agent"), "TideWhistleRadio/0.3.0");
    EXPECT_EQ(test::headerValue(h, "Cookie"), "");
    EXPECT_EQ(readAll(**r), "{}");
}

TEST(NetDirectoryClient, OneTimeLimitCoversTheWholeRequestBodyIncluded) {
    LoopbackServer server([](Conn& c) {
        c.readHeader();
        // Ten bytes are announced and five sent, and then the connection is held open. The read
        // can therefore end early only through the client's own 300 ms limit.
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
        c.peerClosed(5000);
    });
    auto client = makeDirectoryClient(DirectoryOptions{300ms});
    // Started before the request, so the 3 s bound covers header and body together. It lies below
    // the server's 5 s hold, which shows that the client ended the wait.
    auto t0 = std::chrono::steady_clock::now();
    auto r = get(Context::background(), *client, server.base() + "/slow");
    ASSERT_TRUE(r.ok()) << r.error().text;
    // The cap of 100 is above the ten announced bytes, so the cap is not what stops this read.
    LimitedRead got = limited((*r)->body(), 100);
    EXPECT_EQ(got.bytes, "01234");
    ASSERT_TRUE(got.error.has_value());
    EXPECT_FALSE(isEOF(*got.error));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

TEST(NetDirectoryClient, GoesThroughTheProxyOfTheEnvironment) {
    std::promise<std::string> seen;
    LoopbackServer proxy([&](Conn& c) {
        seen.set_value(c.readHeader());
        c.write(test::httpResponse(200, "application/json", "[1]"));
    });
    ::setenv("HTTP_PROXY", proxy.base().c_str(), 1);
    // The variable is set only while the client is made, so the client must take its proxy setting
    // at construction. Removing it at once keeps it away from later tests in this process.
    auto client = makeDirectoryClient();
    ::unsetenv("HTTP_PROXY");
    // The .test domain is reserved and has no public hosts, so the answer has to come from the
    // proxy.
    auto r = get(Context::background(), *client, "http://directory.test/json/stations");
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ(readAll(**r), "[1]");
    std::string h = seen.get_future().get();
    EXPECT_EQ(test::requestLine(h), "GET http://directory.test/json/stations HTTP/1.1");
}

TEST(NetDirectoryClient, TunnelsHttpsThroughTheHttpsProxy) {
    std::promise<std::string> seen;
    LoopbackServer proxy([&](Conn& c) {
        seen.set_value(c.readHeader());
        // Refusing the tunnel ends the attempt before any TLS starts, so no certificate is needed.
        // The request line has been recorded by then.
        c.write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    });
    ::setenv("https_proxy", proxy.base().c_str(), 1);
    auto client = makeDirectoryClient();
    ::unsetenv("https_proxy");
    auto r = get(Context::background(), *client, "https://directory.test/json/stations");
    ASSERT_FALSE(r.ok());
    std::string h = seen.get_future().get();
    EXPECT_EQ(test::requestLine(h), "CONNECT directory.test:443 HTTP/1.1");
}

TEST(NetDirectoryClient, CancellationDropsTheUpstreamConnectionPromptly) {
    std::promise<void> gotRequest;
    std::promise<bool> sawClose;
    LoopbackServer server([&](Conn& c) {
        c.readHeader();
        gotRequest.set_value();
        sawClose.set_value(c.peerClosed(5000));
    });
    auto client = makeDirectoryClient();
    Context ctx;
    std::atomic<long long> cancelNs{0};
    // Taken on the test thread, because the canceller must watch the thread that blocks in get,
    // not itself.
    const int caller = test::threadId();
    std::thread canceller([&] {
        gotRequest.get_future().wait();
        test::eventually([&] { return test::threadAsleep(caller); });  // in the header wait
        cancelNs = std::chrono::steady_clock::now().time_since_epoch().count();
        ctx.cancel();
    });
    auto r = get(ctx, *client, server.base() + "/json/stations");
    auto returned = std::chrono::steady_clock::now().time_since_epoch().count();
    // Joined before the first ASSERT, which returns on failure; destroying a joinable std::thread
    // would end the process.
    canceller.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "context canceled");
    EXPECT_TRUE(r.error().is(ErrorKind::cancelled));
    // Raw steady_clock ticks are compared with a nanosecond count, which relies on the clock
    // ticking in nanoseconds.
    EXPECT_LT(returned - cancelNs.load(), std::chrono::nanoseconds(500ms).count());
    EXPECT_TRUE(sawClose.get_future().get());
}

}  // namespace
}  // namespace tw::net
