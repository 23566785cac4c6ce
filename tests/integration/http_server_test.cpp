#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include "http/server.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"

using namespace std::chrono_literals;
using tw::test::HttpConnection;

namespace tw::http {
namespace {

struct Running {
    explicit Running(Handler h, ServerOptions o = {}) : server(std::move(h), o) {
        EXPECT_TRUE(server.listen("127.0.0.1", 0).ok());
        server.start();
    }
    int port() const { return server.port(); }
    Server server;
};

std::string get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

TEST(Server, KeepAliveServesRequestsInOrderWithLengths) {
    Running s([](ResponseWriter& w, Request& r) {
        w.header().set("Content-Type", "text/plain");
        (void)w.write("path=" + r.path + " q=" + r.query("a"));
    });
    HttpConnection c(s.port());
    c.send(get("/one?a=1") + get("/two%20x?a=b+c"));
    auto r1 = c.read();
    auto r2 = c.read();
    EXPECT_EQ(r1.status, 200);
    EXPECT_EQ(r1.body, "path=/one q=1");
    EXPECT_EQ(r1.header("Content-Length"), "13");
    EXPECT_EQ(r2.body, "path=/two x q=b c");
    EXPECT_FALSE(r2.has("Transfer-Encoding"));
}

TEST(Server, FlushedAnswerStreamsChunksAsTheyAreWritten) {
    std::promise<void> firstSeen;
    auto seen = firstSeen.get_future().share();
    Running s([seen](ResponseWriter& w, Request&) {
        w.header().set("Content-Type", "audio/mpeg");
        (void)w.write("first");
        (void)w.flush();
        seen.wait_for(5s);  // the client must get "first" before we go on
        (void)w.write("second");
    });
    HttpConnection c(s.port());
    c.send(get("/"));
    auto h = c.readHeader();
    EXPECT_EQ(h.header("Transfer-Encoding"), "chunked");
    std::string got = c.readSome();
    EXPECT_NE(got.find("5\r\nfirst\r\n"), std::string::npos);
    firstSeen.set_value();
    std::string rest;
    while (rest.find("0\r\n\r\n") == std::string::npos) {
        auto more = c.readSome();
        if (more.empty()) break;
        rest += more;
    }
    EXPECT_EQ(rest, "6\r\nsecond\r\n0\r\n\r\n");
}

TEST(Server, HeadAndNoBodyStatusesSendNoBody) {
    Running s([](ResponseWriter& w, Request& r) {
        if (r.path == "/empty") {
            w.writeHeader(204);
            return;
        }
        w.header().set("Content-Length", "5");
        (void)w.write("hello");
    });
    HttpConnection c(s.port());
    c.send("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n" + get("/empty") + get("/"));
    auto head = c.read(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "5");
    auto empty = c.read();
    EXPECT_EQ(empty.status, 204);
    EXPECT_FALSE(empty.has("Content-Length"));
    auto full = c.read();  // the connection stayed in step: no stray body bytes
    EXPECT_EQ(full.body, "hello");
}

TEST(Server, RequestBodyIsReadThroughTheReader) {
    Running s([](ResponseWriter& w, Request& r) {
        std::string all;
        char buf[7];
        for (;;) {
            auto n = r.body->read(buf);
            if (!n) break;
            all.append(buf, *n);
        }
        (void)w.write(std::to_string(all.size()) + ":" + all.substr(0, 5));
    });
    HttpConnection c(s.port());
    std::string body(100000, 'z');
    body.replace(0, 5, "start");
    c.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + body);
    EXPECT_EQ(c.read().body, "100000:start");
    // Chunked upload, and the next request on the same connection still works.
    c.send(
        "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
        "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    EXPECT_EQ(c.read().body, "5:abcde");
    // Expect: 100-continue gets its interim answer before the body is read.
    c.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n");
    auto cont = c.readHeader();
    EXPECT_EQ(cont.status, 100);
    c.send("xyz");
    EXPECT_EQ(c.read().body, "3:xyz");
}

TEST(Server, UnreadBodyIsDrainedOrTheConnectionCloses) {
    Running s([](ResponseWriter& w, Request&) { (void)w.write("ok"); });
    HttpConnection c(s.port());
    c.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd" + get("/"));
    EXPECT_EQ(c.read().body, "ok");
    EXPECT_EQ(c.read().body, "ok");
    HttpConnection big(s.port());
    big.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n");
    EXPECT_EQ(big.read().body, "ok");
    EXPECT_TRUE(big.closedByPeer(5s));
}

TEST(Server, OversizedHeaderGets431AndClose) {
    Running s([](ResponseWriter& w, Request&) { (void)w.write("ok"); });
    {
        HttpConnection c(s.port());
        c.send(get("/", "X-Big: " + std::string(70 * 1024, 'a') + "\r\n"));
        auto r = c.read();
        EXPECT_EQ(r.status, 431);
        EXPECT_TRUE(c.closedByPeer(5s));
    }
    HttpConnection c(s.port());
    c.send(get("/", "X-Big: " + std::string(60 * 1024, 'a') + "\r\n"));
    EXPECT_EQ(c.read().status, 200);
}

TEST(Server, SlowHeaderTimesOutWithoutHoldingUpOthers) {
    ServerOptions o;
    o.headerTimeout = 300ms;
    o.idleTimeout = 300ms;
    Running s([](ResponseWriter& w, Request&) { (void)w.write("ok"); }, o);
    HttpConnection slow(s.port());
    slow.send("GET / HTTP/1.1\r\nHost:");  // never finishes its header
    HttpConnection silent(s.port());       // never sends anything
    EXPECT_EQ(tw::test::httpRequest(s.port(), "GET", "/", "x").body, "ok");
    EXPECT_TRUE(slow.closedByPeer(3s));
    EXPECT_TRUE(silent.closedByPeer(3s));
    // An idle keep-alive connection is closed after the idle time.
    HttpConnection idle(s.port());
    idle.send(get("/"));
    EXPECT_EQ(idle.read().body, "ok");
    EXPECT_TRUE(idle.closedByPeer(3s));
}

// The header deadline of a connection that half-closes at once ends while
// the deadline watch may still be waiting on it; sanitizer builds report a
// wait on freed memory here.
TEST(Server, HalfClosedConnectionsEndAndTheServerKeepsServing) {
    ServerOptions o;
    o.headerTimeout = 20ms;
    Running s([](ResponseWriter& w, Request&) { (void)w.write("ok"); }, o);
    for (int i = 0; i < 20; ++i) {
        HttpConnection c(s.port());
        ::shutdown(c.fd(), SHUT_WR);
        EXPECT_TRUE(c.closedByPeer(2s));
    }
    // Time itself is what this waits for: every deadline armed above passes.
    std::this_thread::sleep_for(o.headerTimeout * 3);
    EXPECT_EQ(tw::test::httpRequest(s.port(), "GET", "/", "x").body, "ok");
}

TEST(Server, ClientLeavingCancelsTheRequestContext) {
    std::promise<void> handling;
    std::promise<bool> cancelled;
    Running s([&](ResponseWriter&, Request& r) {
        handling.set_value();
        cancelled.set_value(r.context.waitFor(5s));
    });
    auto f = cancelled.get_future();
    {
        HttpConnection c(s.port());
        c.send(get("/"));
        handling.get_future().wait();  // the client leaves while the handler runs
    }
    ASSERT_EQ(f.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(f.get());
}

TEST(Server, PipelinedRequestDoesNotCancelTheRunningOne) {
    Running s([](ResponseWriter& w, Request& r) {
        bool cancelled = r.path == "/wait" && r.context.waitFor(300ms);
        (void)w.write(cancelled ? "cancelled" : "done");
    });
    HttpConnection c(s.port());
    c.send(get("/wait") + get("/"));
    EXPECT_EQ(c.read().body, "done");
    EXPECT_EQ(c.read().body, "done");
}

TEST(Server, CloseCutsAStreamedAnswerAndCancelsHandlers) {
    std::atomic<bool> writeFailed{false};
    std::atomic<bool> sawCancel{false};
    std::promise<void> streaming;
    Running s([&](ResponseWriter& w, Request& r) {
        (void)w.write("x");
        (void)w.flush();
        streaming.set_value();
        while (w.write(std::string(1024, 'a')).ok() && w.flush().ok())
            std::this_thread::sleep_for(5ms);
        writeFailed = true;
        sawCancel = r.context.cancelled();
    });
    HttpConnection c(s.port());
    c.send(get("/"));
    streaming.get_future().wait();
    s.server.close();
    EXPECT_TRUE(c.closedByPeer(2s));
    // New connections are refused once the listener is closed.
    EXPECT_THROW(HttpConnection late(s.port()), std::runtime_error);
    EXPECT_TRUE(tw::test::eventually([&] { return writeFailed.load(); }));
    EXPECT_TRUE(sawCancel);
}

TEST(Server, HandlerExceptionClosesOnlyThatConnection) {
    Running s([](ResponseWriter& w, Request& r) {
        if (r.path == "/boom") throw std::runtime_error("internal detail");
        (void)w.write("ok");
    });
    HttpConnection c(s.port());
    c.send(get("/boom"));
    EXPECT_TRUE(c.closedByPeer(2s));
    EXPECT_EQ(tw::test::httpRequest(s.port(), "GET", "/", "x").body, "ok");
}

TEST(Server, MalformedRequestsGet400) {
    Running s([](ResponseWriter& w, Request&) { (void)w.write("ok"); });
    const char* bad[] = {
        "GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n",          // bad escape in the path
        "GET / HTTP/1.1\r\n\r\n",                        // HTTP/1.1 without Host
        "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",  // two hosts
        "GARBAGE\r\n\r\n",
    };
    for (const char* raw : bad) {
        HttpConnection c(s.port());
        c.send(raw);
        EXPECT_EQ(c.read().status, 400) << raw;
    }
}

TEST(Server, AbsoluteTargetSuppliesHostAndRawPathKeepsEscapes) {
    Running s([](ResponseWriter& w, Request& r) {
        (void)w.write(r.host + "|" + r.path + "|" + r.rawPath + "|" + r.rawQuery);
    });
    HttpConnection c(s.port());
    c.send("GET http://127.0.0.1:9/a%2Fb?x=1 HTTP/1.1\r\nHost: other\r\n\r\n");
    EXPECT_EQ(c.read().body, "127.0.0.1:9|/a/b|/a%2Fb|x=1");
}

}  // namespace
}  // namespace tw::http

namespace tw::http {
namespace {

// Reads the whole body, answering with its size, or 400 when it fails.
void countBody(ResponseWriter& w, Request& r) {
    std::size_t total = 0;
    char buf[512];
    for (;;) {
        auto n = r.body->read(buf);
        if (!n) {
            if (!isEOF(n.error())) return plainError(w, 400, "Invalid data");
            break;
        }
        total += *n;
    }
    (void)w.write(std::to_string(total));
}

TEST(Server, StalledBodyFailsItsReadWhileAProgressingOneCompletes) {
    ServerOptions o;
    o.bodyTimeout = 300ms;
    Running s(countBody, o);
    HttpConnection stalled(s.port());
    auto start = std::chrono::steady_clock::now();
    stalled.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n0123456789");
    EXPECT_EQ(stalled.read().status, 400);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // A chunk header cut in the middle stalls the same way.
    HttpConnection cut(s.port());
    cut.send("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r");
    EXPECT_EQ(cut.read().status, 400);

    // A byte every tenth of the body timeout, for three timeouts: slow, but
    // never a whole timeout without progress. The pace is what is tested.
    ServerOptions patient;
    patient.bodyTimeout = 1s;
    Running p(countBody, patient);
    HttpConnection slow(p.port());
    slow.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 30\r\n\r\n");
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(patient.bodyTimeout / 10);
        slow.send("b");
    }
    auto r = slow.read();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "30");
}

TEST(Server, NoInterimAnswerAfterTheFinalOne) {
    Running s([](ResponseWriter& w, Request&) { w.writeHeader(204); });
    HttpConnection c(s.port());
    c.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(c.read().status, 204);
    EXPECT_EQ(c.readSome(500ms), "");
    EXPECT_TRUE(c.closedByPeer(2s));
}

TEST(Server, TransferCodingsOtherThanChunkedGet501BeforeTheHandler) {
    std::atomic<int> handled{0};
    Running s([&](ResponseWriter& w, Request& r) {
        ++handled;
        countBody(w, r);
    });
    HttpConnection c(s.port());
    c.send(
        "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
        "3\r\nabc\r\n0\r\n\r\n");
    auto r = c.read();
    EXPECT_EQ(r.status, 501);
    EXPECT_EQ(r.body, "501 Not Implemented");
    EXPECT_TRUE(c.closedByPeer(2s));
    EXPECT_EQ(handled, 0);
}

// True once the chunked answer on c ends with tail.
bool readsToTheEnd(HttpConnection& c, const std::string& tail) {
    std::string rest;
    while (rest.find("0\r\n\r\n") == std::string::npos) {
        auto more = c.readSome();
        if (more.empty()) return false;
        rest += more;
    }
    return rest.size() >= tail.size() &&
           rest.compare(rest.size() - tail.size(), tail.size(), tail) == 0;
}

// True once the server's side of c has nothing left unread: the kernel's
// receive queue of that socket, from /proc/net/tcp, is empty.
bool serverHasRead(const HttpConnection& c, int serverPort) {
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    if (::getsockname(c.fd(), reinterpret_cast<sockaddr*>(&mine), &len) != 0) return false;
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // the column names
    while (std::getline(tcp, line)) {
        unsigned local = 0, remote = 0, tx = 0, rx = 0;
        // "sl: local_ip:port remote_ip:port state tx_queue:rx_queue ..."
        if (std::sscanf(line.c_str(), " %*d: %*8x:%4x %*8x:%4x %*2x %8x:%8x", &local, &remote, &tx,
                        &rx) != 4)
            continue;
        if (int(local) == serverPort && remote == ntohs(mine.sin_port)) return rx == 0;
    }
    return false;
}

// At the cap a new connection takes the place of the one that has waited
// longest for a request, idle between requests or still without its header;
// one serving a request keeps its place.
TEST(Server, AtTheCapTheLongestWaitingConnectionMakesRoom) {
    std::promise<void> release;
    auto released = release.get_future().share();
    ServerOptions o;
    o.maxConnections = 3;
    // Only room-making may close a waiting connection here: a loaded machine
    // can take longer than the shipped header and idle times between steps.
    o.headerTimeout = std::chrono::minutes(10);
    o.idleTimeout = std::chrono::minutes(10);
    Running s(
        [released](ResponseWriter& w, Request& r) {
            if (r.path == "/hold") {
                (void)w.write("held");
                (void)w.flush();
                released.wait_for(30s);
            }
            (void)w.write("ok");
        },
        o);
    auto settled = [&](std::size_t open, std::size_t waiting) {
        return tw::test::eventually([&] {
            return s.server.openConnections() == open && s.server.waitingConnections() == waiting;
        });
    };
    HttpConnection idle(s.port());  // oldest: idle after one request
    idle.send(get("/"));
    ASSERT_EQ(idle.read().body, "ok");
    ASSERT_TRUE(settled(1, 1));
    HttpConnection partial(s.port());  // next: its header never ends
    partial.send("GET / HTTP/1.1\r\nHost: x\r\n");
    ASSERT_TRUE(settled(2, 2));
    // Bytes still unread would make it look like a request about to be
    // served, which room-making passes over.
    ASSERT_TRUE(tw::test::eventually([&] { return serverHasRead(partial, s.port()); }));
    HttpConnection relay(s.port());  // serving throughout
    relay.send(get("/hold"));
    ASSERT_EQ(relay.readHeader().status, 200);
    ASSERT_TRUE(settled(3, 2));

    // Each newcomer pushes out the longest waiting one, never the relay.
    HttpConnection fourth(s.port());
    EXPECT_TRUE(idle.closedByPeer(10s));
    ASSERT_TRUE(settled(3, 2));
    HttpConnection fifth(s.port());
    EXPECT_TRUE(partial.closedByPeer(10s));
    ASSERT_TRUE(settled(3, 2));
    fifth.send(get("/"));
    EXPECT_EQ(fifth.read().body, "ok");
    HttpConnection sixth(s.port());
    EXPECT_TRUE(fourth.closedByPeer(10s));
    sixth.send(get("/"));
    EXPECT_EQ(sixth.read().body, "ok");

    // The relay was never cut: its answer ends as framed.
    release.set_value();
    EXPECT_TRUE(readsToTheEnd(relay, "2\r\nok\r\n0\r\n\r\n"));
}

// When every connection is serving, a new one is closed at once and the
// others go on.
TEST(Server, AtTheCapWithEveryConnectionServingANewOneIsClosed) {
    std::promise<void> release;
    auto released = release.get_future().share();
    ServerOptions o;
    o.maxConnections = 2;
    // A newcomer let in would be closed by the header time: only an
    // unbounded one shows that it was refused.
    o.headerTimeout = std::chrono::minutes(10);
    Running s(
        [released](ResponseWriter& w, Request&) {
            (void)w.write("held");
            (void)w.flush();
            released.wait_for(30s);
        },
        o);
    HttpConnection first(s.port()), second(s.port());
    first.send(get("/"));
    second.send(get("/"));
    ASSERT_EQ(first.readHeader().status, 200);
    ASSERT_EQ(second.readHeader().status, 200);
    ASSERT_TRUE(tw::test::eventually([&] { return s.server.waitingConnections() == 0; }));
    HttpConnection third(s.port());
    EXPECT_TRUE(third.closedByPeer(10s));
    release.set_value();
    EXPECT_TRUE(readsToTheEnd(first, "0\r\n\r\n"));
    EXPECT_TRUE(readsToTheEnd(second, "0\r\n\r\n"));
}

}  // namespace
}  // namespace tw::http
