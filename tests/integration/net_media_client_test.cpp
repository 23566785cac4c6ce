// The media client against scripted upstreams on loopback. A resolver and an
// address policy chosen by each test let loopback addresses stand in for
// public ones; 127.0.0.2 plays a private address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "net/client.hpp"
#include "net/safe_dial.hpp"
#include "support/eventually.hpp"
#include "support/loopback_server.hpp"
#include "support/read_all.hpp"
#include "support/thread_state.hpp"

namespace tw::net {
namespace {

using namespace std::chrono_literals;
using test::Conn;
using test::LoopbackServer;

// First octet first, as in the written form. The length of four is what marks the value as IPv4
// for loopbackAsPublic.
IpBytes v4(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    return IpBytes{a, b, c, d};
}

// Loopback counts as public here, except 127.0.0.2, which plays a private address.
bool loopbackAsPublic(const IpBytes& ip) {
    if (ip.size() == 4 && ip[0] == 127) return ip != v4(127, 0, 0, 2);
    return publicIP(ip);
}

// Resolves the names of a fixed table and records every look-up.
struct FakeDns {
    // Tests fill the table directly and without the lock, so this has to be done before the first
    // request. Look-ups only read it.
    std::map<std::string, std::vector<IpBytes>> table;
    // Held for a whole look-up, since requests on several threads may resolve at the same time and
    // each one appends to asked.
    std::mutex mu;
    std::vector<std::string> asked;
    // The returned function keeps a pointer to this object, so the FakeDns must outlive every
    // client that holds the resolver.
    Resolver resolver() {
        return [this](const Context&, const std::string& host) -> Result<std::vector<IpBytes>> {
            std::lock_guard lock(mu);
            asked.push_back(host);
            auto it = table.find(host);
            // An unknown name gives an error rather than an empty list, so a name missing from the
            // table shows up as a failed look-up.
            if (it == table.end()) return Error{"lookup " + host + ": no such host"};
            return it->second;
        };
    }
};

// Counts connections made to one address and port (other than 127.0.0.1).
class AcceptCounter {
  public:
    AcceptCounter(const char* addr, int port) {
        // Non-blocking, so that accept4 in pending returns at once when the queue is empty instead
        // of hanging the test.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, addr, &a.sin_addr);
        // Listening is enough to catch an attempt: the kernel completes the TCP handshake and
        // queues the connection without any accept. Tests pass a port already used by a
        // LoopbackServer, which works because the two bind different addresses.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("bind failed");
    }
    ~AcceptCounter() { ::close(fd_); }
    // Connections waiting in the backlog (none are accepted).
    int pending() {
        // Counting empties the queue, so a second call reports only what arrived since the first.
        // An accept failure, normally the empty queue, ends the count.
        int n = 0;
        for (;;) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK);
            if (c < 0) return n;
            ::close(c);
            ++n;
        }
    }

  private:
    // Owned by this object and closed in the destructor, so a copy would close the same descriptor
    // twice.
    int fd_;
};

// The length is taken from the body, which may hold zero bytes, as the gzip bodies do. extra goes
// in front of the blank line that ends the header, so it must consist of whole lines, each with
// its own CRLF, such as "Content-Encoding: gzip\r\n".
std::string okResponse(const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
           "\r\n" + body;
}

// Answers every request on the connection with "ok", keeping it open.
void keepAliveOk(Conn& c) {
    for (;;) {
        std::string h = c.readHeader();
        if (h.empty() || !c.write(okResponse("ok"))) return;
    }
}

using test::readAll;

struct Fixture {
    // Declared before client and so destroyed after it, which matters because the client's
    // resolver points into this object.
    FakeDns dns;
    std::unique_ptr<Client> client;
    explicit Fixture(MediaOptions opts = {}) {
        // The table resolver replaces whatever the caller set, while a policy set by the caller is
        // kept. A test that needs its own resolver calls makeMediaClient itself.
        opts.resolve = dns.resolver();
        if (!opts.allow) opts.allow = loopbackAsPublic;
        client = makeMediaClient(opts);
    }
};

TEST(NetSafeDial, AppliesThePolicyToEveryResolvedAddressInOrder) {
    LoopbackServer server([](Conn& c) { c.readBytes(1); });
    int port = server.port();
    // Same port number as the server but on the private address. The dialled string carries one
    // port, so the address picked from the answer alone decides which of the two listeners is
    // reached.
    AcceptCounter privateSide("127.0.0.2", port);
    struct Case {
        const char* name;
        std::vector<IpBytes> answer;
        AddressPolicy allow;
        bool ok;
        int serverAccepts;
        int privateAccepts;
    } cases[] = {
        {"private only (shipped policy)", {v4(127, 0, 0, 1)}, {}, false, 0, 0},
        {"private only", {v4(127, 0, 0, 2)}, loopbackAsPublic, false, 0, 0},
        {"unique local first, public second",
         {v4(127, 0, 0, 2), v4(127, 0, 0, 1)},
         loopbackAsPublic,
         true,
         1,
         0},
        {"first public refuses, second used",
         {v4(127, 0, 0, 3), v4(127, 0, 0, 1)},
         loopbackAsPublic,
         true,
         1,
         0},
        {"every public one refuses",
         {v4(127, 0, 0, 3), v4(127, 0, 0, 4)},
         loopbackAsPublic,
         false,
         0,
         0},
    };
    // The server's count grows over the whole test, so each case looks at the difference. The
    // third case takes it from 0 to 1 and before becomes 1; the fourth takes it to 2, again a
    // difference of 1.
    int before = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dialer d;
        d.resolve = [&](const Context&, const std::string& host) -> Result<std::vector<IpBytes>> {
            EXPECT_EQ(host, "station.test");
            return c.answer;
        };
        d.allow = c.allow;
        auto s = safeDial(Context::background(), "tcp", "station.test:" + std::to_string(port), d);
        ASSERT_EQ(s.ok(), c.ok) << (s.ok() ? "" : s.error().text);
        if (!c.ok) {
            EXPECT_EQ(s.error().text, "No public endpoint available");
            EXPECT_TRUE(s.error().is(ErrorKind::refused));
        }
        s = Result<Socket>(Error{""});  // close before counting
        // The server may notice a connection a little after the dial returns, hence the wait.
        // Where no accept is expected the condition holds at once, and the exact comparison below
        // does the checking.
        test::eventually([&] { return server.connections() - before >= c.serverAccepts; });
        EXPECT_EQ(server.connections() - before, c.serverAccepts);
        EXPECT_EQ(privateSide.pending(), c.privateAccepts);
        before = server.connections();
    }
}

TEST(NetSafeDial, LiteralsResolveToThemselvesAndBadAddressesFail) {
    LoopbackServer server([](Conn& c) { c.readBytes(1); });
    int lookups = 0;
    Dialer d;
    // Fails on purpose and counts its calls, so a literal address that went through the resolver
    // would show up twice: as an error and in lookups.
    d.resolve = [&](const Context&, const std::string&) -> Result<std::vector<IpBytes>> {
        ++lookups;
        return Error{"unexpected"};
    };
    d.allow = loopbackAsPublic;
    auto ok =
        safeDial(Context::background(), "tcp", "127.0.0.1:" + std::to_string(server.port()), d);
    EXPECT_TRUE(ok.ok());
    EXPECT_TRUE(test::eventually([&] { return server.connections() >= 1; }));
    // The shipped policy judges a mapped address by the IPv4 address it carries.
    auto refused = safeDial(Context::background(), "tcp",
                            "[::ffff:127.0.0.1]:" + std::to_string(server.port()), Dialer{});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, "No public endpoint available");
    EXPECT_TRUE(refused.error().is(ErrorKind::refused));
    // Still the one connection from the first dial, so the mapped address was turned down before
    // any connect reached the server.
    EXPECT_EQ(server.connections(), 1);
    // In order: no port at all, an opening bracket that is not closed, too many colons for an
    // unbracketed host, and a port above 65535.
    for (const char* bad : {"127.0.0.1", "[::1:80", "a:b:80", "127.0.0.1:99999"}) {
        auto r = safeDial(Context::background(), "tcp", bad, d);
        EXPECT_FALSE(r.ok()) << bad;
    }
    // Must stand before the dial of station.test, the first address here that needs the resolver
    // and raises the count.
    EXPECT_EQ(lookups, 0);
    auto failing = safeDial(Context::background(), "tcp", "station.test:80", d);
    ASSERT_FALSE(failing.ok());
    // The resolver's own error text comes through unchanged, not replaced by the message for
    // refused addresses.
    EXPECT_EQ(failing.error().text, "unexpected");
}

TEST(NetMediaClient, RefusedAddressesCostNoConnectionAttempt) {
    LoopbackServer server(keepAliveOk);
    Fixture f;
    f.dns.table["private.test"] = {v4(127, 0, 0, 2)};
    // The private address comes first, so the client has to skip it and go on to the second one
    // instead of giving up or trying it.
    f.dns.table["mixed.test"] = {v4(127, 0, 0, 2), v4(127, 0, 0, 1)};
    AcceptCounter privateSide("127.0.0.2", server.port());
    std::string port = std::to_string(server.port());

    auto refused = get(Context::background(), *f.client, "http://private.test:" + port + "/");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, "No public endpoint available");
    EXPECT_EQ(server.connections(), 0);

    auto mixed = get(Context::background(), *f.client, "http://mixed.test:" + port + "/");
    ASSERT_TRUE(mixed.ok()) << mixed.error().text;
    EXPECT_EQ((*mixed)->status, 200);
    EXPECT_EQ(readAll(**mixed), "ok");
    EXPECT_EQ(server.connections(), 1);
    // Read once, at the end, so it covers the requests to private.test and to mixed.test together.
    EXPECT_EQ(privateSide.pending(), 0);

    // The shipped policy refuses loopback itself.
    auto shipped = makeMediaClient();
    // The URL holds a literal address, so the policy alone decides and no name has to be resolved.
    // The count of 1 below is still the connection made for mixed.test.
    auto loop = get(Context::background(), *shipped, server.base() + "/");
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.error().text, "No public endpoint available");
    EXPECT_EQ(server.connections(), 1);
}

// /hop/N redirects to /hop/N-1; /hop/0 answers "done". /to?u=X redirects to X.
void redirector(Conn& c) {
    for (;;) {
        std::string h = c.readHeader();
        if (h.empty()) return;
        std::string target = test::requestTarget(h);
        std::string reply;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (target.rfind("/hop/", 0) == 0) {
            int n = std::stoi(target.substr(5));
            if (n == 0) {
                reply = okResponse("done");
            } else {
                reply = "HTTP/1.1 302 Found\r\nLocation: /hop/" + std::to_string(n - 1) +
                        "\r\nContent-Length: 0\r\n\r\n";
            }
        } else if (target.rfind("/to?u=", 0) == 0) {
            // "/to?u=" has six characters, and what follows becomes the Location as it stands,
            // without percent-decoding. The five-byte body "moved" means the client also meets a
            // redirect that carries content.
            reply = "HTTP/1.1 301 Moved\r\nLocation: " + target.substr(6) +
                    "\r\nContent-Length: 5\r\n\r\nmoved";
        } else {
            reply = okResponse("other");
        }
        if (!c.write(reply)) return;
    }
}

TEST(NetMediaClient, ChecksEveryRedirect) {
    LoopbackServer server(redirector);
    Fixture f;
    std::string port = std::to_string(server.port());
    f.dns.table["station.test"] = {v4(127, 0, 0, 1)};
    f.dns.table["private.test"] = {v4(127, 0, 0, 2)};
    AcceptCounter privateSide("127.0.0.2", server.port());
    std::string base = "http://station.test:" + port;
    // /hop/7 needs seven redirects and passes, while /hop/8 fails for want of an eighth, so the
    // limit is lower than the directory client's nine. The remaining rows reach a bad target on
    // the first redirect: a wrong scheme, an empty user part, and a private address given by name
    // and as a literal.
    struct Case {
        std::string path;
        const char* error;  // nullptr: success
    } cases[] = {
        {"/hop/7", nullptr},
        {"/hop/8", "Too many redirects"},
        {"/hop/20", "Too many redirects"},
        {"/to?u=ftp://station.test/file", "Invalid URL"},
        {"/to?u=http://@station.test:" + port + "/", "Invalid URL"},
        {"/to?u=http://private.test:" + port + "/", "No public endpoint available"},
        {"/to?u=http://127.0.0.2:" + port + "/", "No public endpoint available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = get(Context::background(), *f.client, base + c.path);
        if (!c.error) {
            ASSERT_TRUE(r.ok()) << r.error().text;
            EXPECT_EQ((*r)->status, 200);
            // The final URL keeps the host name station.test, not the address it resolved to.
            EXPECT_EQ((*r)->finalUrl, base + "/hop/0");
            EXPECT_EQ(readAll(**r), "done");
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().text, c.error);
        }
    }
    // Checked once after all the cases, so neither the private name nor the private literal may
    // have led to a connection.
    EXPECT_EQ(privateSide.pending(), 0);
}

TEST(NetMediaClient, SendsTheProductUserAgentAndAsksForGzipUnlessRanged) {
    // Guards seen, which the handler fills while the test body reads it at the end.
    std::mutex mu;
    std::vector<std::string> seen;
    LoopbackServer server([&](Conn& c) {
        for (;;) {
            std::string h = c.readHeader();
            if (h.empty()) return;
            {
                std::lock_guard lock(mu);
                seen.push_back(h);
            }
            std::string plain = "hello, compressed world";
            // The reply is compressed only if the client asked for it, so the same handler serves
            // both halves of the test: /a gets gzip and the ranged /b gets plain text.
            if (test::headerValue(h, "Accept-Encoding") == "gzip") {
                // gzip of the plain text, made with Python's gzip module (mtime 0).
                static const char gz[] =
                    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\xce"
                    "\xcf\x2d\x28\x4a\x2d\x2e\x4e\x4d\x51\x28\xcf\x2f\xca\x49\x01\x00\x08\x9e\x34"
                    "\x35\x17\x00\x00\x00";
                // The length is passed explicitly because the data contains zero bytes, at which a
                // plain C string would stop. The minus one drops the terminator that the compiler
                // adds to the literal.
                std::string out(gz, sizeof gz - 1);
                if (!c.write(okResponse(out, "Content-Encoding: gzip\r\n"))) return;
            } else {
                if (!c.write(okResponse(plain))) return;
            }
        }
    });
    Fixture f;
    auto r = get(Context::background(), *f.client, server.base() + "/a");
    ASSERT_TRUE(r.ok()) << r.error().text;
    // The client has undone the coding, so both headers have to go: they describe the compressed
    // bytes, and a caller trusting that length would expect the wrong number of bytes.
    EXPECT_FALSE((*r)->headers.has("Content-Encoding"));
    EXPECT_FALSE((*r)->headers.has("Content-Length"));
    EXPECT_EQ(readAll(**r), "hello, compressed world");

    OutRequest ranged;
    ranged.url = server.base() + "/b";
    // A range counts bytes of the representation that is sent, so asking for gzip here would
    // change what the offsets refer to. The client is expected to leave Accept-Encoding out.
    ranged.headers.set("Range", "bytes=0-");
    ranged.headers.set("Icy-MetaData", "1");
    auto r2 = f.client->send(Context::background(), ranged);
    ASSERT_TRUE(r2.ok()) << r2.error().text;
    EXPECT_EQ(readAll(**r2), "hello, compressed world");
    // The plain text has 23 characters. Nothing was decoded, so the upstream's length still fits
    // and is passed on.
    EXPECT_EQ((*r2)->headers.value("Content-Length"), "23");

    std::lock_guard lock(mu);
    // The two requests run one after the other, so seen[0] is the header for /a and seen[1] the
    // one for /b.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(test::headerValue(seen[0], "User-Agent"), "TideWhistleRadio/0.3.0");
    EXPECT_EQ(test::headerValue(seen[1], "User-Agent"), "TideWhistleRadio/0.3.0");
    EXPECT_EQ(test::headerValue(seen[1], "Accept-Encoding"), "");
    EXPECT_EQ(test::headerValue(seen[1], "Icy-MetaData"), "1");
    EXPECT_EQ(test::headerValue(seen[1], "Range"), "bytes=0-");
    EXPECT_EQ(test::headerValue(seen[0], "Cookie"), "");
    EXPECT_EQ(test::requestLine(seen[0]), "GET /a HTTP/1.1");
}

TEST(NetMediaClient, DecodesGzipOnlyAndPassesOtherCodingsOnAsSent) {
    // gzip of "hello, compressed world" (Python's gzip module, mtime 0).
    const std::string gz(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\xce"
        "\xcf\x2d\x28\x4a\x2d\x2e\x4e\x4d\x51\x28\xcf\x2f\xca\x49\x01\x00\x08\x9e\x34"
        "\x35\x17\x00\x00\x00",
        43);
    // Some rows need a word. "X-GZIP" checks the alias and that case does not matter. Two members
    // back to back must decode to the text twice, so the decoder may not stop at the first
    // trailer. "gzip, br" stays untouched although gzip is in the list. "/cut" sends 20 of the 43
    // bytes.
    struct Case {
        const char* path;
        std::string coding;  // Content-Encoding sent
        std::string body;    // as sent
        std::string want;    // as read
        bool kept;           // Content-Encoding still there
        bool fails;          // reading ends with a protocol error
    } cases[] = {
        {"/gzip", "gzip", gz, "hello, compressed world", false, false},
        {"/x-gzip", "X-GZIP", gz, "hello, compressed world", false, false},
        {"/two-members", "gzip", gz + gz, "hello, compressed worldhello, compressed world", false,
         false},
        {"/deflate", "deflate", "raw deflate bytes", "raw deflate bytes", true, false},
        {"/br", "br", "brotli bytes", "brotli bytes", true, false},
        {"/stacked", "gzip, br", "stacked", "stacked", true, false},
        {"/broken", "gzip", "not gzip at all", "", false, true},
        {"/cut", "gzip", gz.substr(0, 20), "", false, true},
    };
    LoopbackServer server([&](Conn& c) {
        std::string target = test::requestTarget(c.readHeader());
        for (const auto& k : cases)
            if (target == k.path)
                c.write(okResponse(k.body, "Content-Encoding: " + k.coding + "\r\n"));
    });
    Fixture f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = get(Context::background(), *f.client, server.base() + c.path);
        // Holds for /broken and /cut as well: the request succeeds once the header is in, and a
        // bad gzip body is reported only by the reads that follow.
        ASSERT_TRUE(r.ok()) << r.error().text;
        EXPECT_EQ((*r)->headers.has("Content-Encoding"), c.kept);
        if (c.kept) {
            EXPECT_EQ((*r)->headers.value("Content-Encoding"), c.coding);
        }
        std::string got;
        char buf[7];  // small reads: decoding goes step by step
        for (;;) {
            auto n = (*r)->body().read(buf);
            if (!n) {
                // The loop can end only through an error, and its kind tells a complete body from
                // a damaged one. A truncated gzip stream must not pass for a normal end.
                EXPECT_EQ(n.error().kind, c.fails ? ErrorKind::protocol : ErrorKind::endOfStream)
                    << n.error().text;
                break;
            }
            got.append(buf, *n);
        }
        // Failing cases are not compared, since the decoder may hand out some bytes before it
        // reaches the damage.
        if (!c.fails) {
            EXPECT_EQ(got, c.want);
        }
    }
}

TEST(NetMediaClient, ReusesKeepAliveConnections) {
    LoopbackServer server(keepAliveOk);
    Fixture f;
    // Each body is read to its end before the next request starts, which leaves the connection
    // free to carry that request. An unread body would force a new connection, and the count would
    // rise above 1.
    for (int i = 0; i < 3; ++i) {
        auto r = get(Context::background(), *f.client, server.base() + "/x");
        ASSERT_TRUE(r.ok()) << r.error().text;
        EXPECT_EQ(readAll(**r), "ok");
    }
    EXPECT_EQ(server.connections(), 1);
}

TEST(NetMediaClient, AcceptsShoutcastStatusLines) {
    LoopbackServer server([](Conn& c) {
        c.readHeader();
        // The status line starts with ICY instead of an HTTP version, and no length is given. The
        // body therefore lasts until the connection closes after the handler returns, which is how
        // readAll comes to an end.
        c.write("ICY 200 OK\r\nicy-metaint: 16000\r\nContent-Type: audio/mpeg\r\n\r\naudio");
    });
    Fixture f;
    auto r = get(Context::background(), *f.client, server.base() + "/live");
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ((*r)->status, 200);
    EXPECT_EQ((*r)->headers.value("icy-metaint"), "16000");
    EXPECT_EQ(readAll(**r), "audio");
}

TEST(NetMediaClient, LimitedSeesAConnectionResetAfterFiveBytes) {
    LoopbackServer server([](Conn& c) {
        c.readHeader();
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n01234");
        c.delivered(5000);  // the five bytes are the client's before the reset
        c.reset();
    });
    Fixture f;
    auto r = get(Context::background(), *f.client, server.base() + "/");
    ASSERT_TRUE(r.ok()) << r.error().text;
    // The cap of 10 lies between the five bytes sent and the hundred announced, so the read goes
    // on past the fifth byte and runs into the reset.
    LimitedRead got = limited((*r)->body(), 10);
    EXPECT_EQ(got.bytes, "01234");
    ASSERT_TRUE(got.error.has_value());
    // A reset reported as a normal end would make the cut body look complete.
    EXPECT_FALSE(isEOF(*got.error));
}

TEST(NetMediaClient, BoundsTheWaitForTheHeaderButNotTheBody) {
    std::promise<void> release;
    // Shared, because the handlers for /stall and /slow may wait on it at the same time, each on
    // its own connection.
    auto released = release.get_future().share();
    LoopbackServer server([&](Conn& c) {
        std::string h = c.readHeader();
        if (test::requestTarget(h) == "/stall") {
            // Sends nothing until the release or for 5 s, so the client's 200 ms header limit is
            // what ends the request. The release comes only in the second half of the test.
            released.wait_for(5s);
            return;
        }
        // A slow body after a prompt header is fine.
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab");
        released.wait_for(5s);
        c.write("cd");
    });
    MediaOptions opts;
    opts.headerTimeout = 200ms;
    Fixture f(opts);
    auto t0 = std::chrono::steady_clock::now();
    auto stalled = get(Context::background(), *f.client, server.base() + "/stall");
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().text, "timeout awaiting response headers");
    EXPECT_TRUE(stalled.error().is(ErrorKind::timedOut));
    // Well above the 200 ms limit and well below the 5 s the server would hold out, so a slow
    // machine passes but a missing limit does not.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);

    auto slow = get(Context::background(), *f.client, server.base() + "/slow");
    ASSERT_TRUE(slow.ok()) << slow.error().text;
    char buf[2];
    // Taking "ab" first shows that the header and the start of the body have arrived, so the pause
    // that follows falls wholly within the body.
    ASSERT_TRUE(readFull((*slow)->body(), buf).count == 2);
    std::thread later([&] {
        std::this_thread::sleep_for(400ms);  // longer than the header limit
        release.set_value();
    });
    EXPECT_EQ(readAll(**slow), "cd");
    later.join();
}

TEST(NetMediaClient, CancellationEndsTheHeaderWaitAndTheBodyRead) {
    // One promise for each path, because the handler runs once for /header and once for /body and
    // a promise can be set only once.
    std::promise<void> gotRequest, gotBodyRequest;
    std::promise<bool> upstreamSawClose;
    LoopbackServer server([&](Conn& c) {
        std::string h = c.readHeader();
        if (test::requestTarget(h) == "/header") {
            gotRequest.set_value();
            c.peerClosed(5000);
            return;
        }
        // Without a Content-Length the body has no known end, like a live stream, so after "first"
        // the next read blocks until something breaks it off.
        c.write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\nfirst");
        gotBodyRequest.set_value();
        upstreamSawClose.set_value(c.peerClosed(5000));
    });
    Fixture f;

    Context ctx;
    std::atomic<long long> cancelNs{0};
    const int caller = test::threadId();
    std::thread canceller([&] {
        gotRequest.get_future().wait();
        test::eventually([&] { return test::threadAsleep(caller); });  // in the header wait
        cancelNs = std::chrono::steady_clock::now().time_since_epoch().count();
        ctx.cancel();
    });
    auto r = get(ctx, *f.client, server.base() + "/header");
    auto returned = std::chrono::steady_clock::now();
    // Joined before the first ASSERT, since an early return with the thread still joinable would
    // end the process.
    canceller.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "context canceled");
    EXPECT_TRUE(r.error().is(ErrorKind::cancelled));
    EXPECT_LT(returned.time_since_epoch().count() - cancelNs.load(),
              std::chrono::nanoseconds(500ms).count());

    // The first context is already cancelled, so the second half needs a fresh one.
    Context ctx2;
    auto body = get(ctx2, *f.client, server.base() + "/body");
    ASSERT_TRUE(body.ok()) << body.error().text;
    // Set after the write, so "first" has been sent by now and the first read does not depend on a
    // slow server.
    gotBodyRequest.get_future().wait();
    char buf[64];
    auto first = (*body)->body().read(buf);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(std::string(buf, *first), "first");
    std::thread canceller2([&] {
        test::eventually([&] { return test::threadAsleep(caller); });  // in the read
        cancelNs = std::chrono::steady_clock::now().time_since_epoch().count();
        ctx2.cancel();
    });
    // The canceller waits until this thread sleeps, so the cancel is meant to strike a blocked
    // read and not one still to begin. cancelNs is used again and holds the time of this second
    // cancel.
    auto next = (*body)->body().read(buf);
    returned = std::chrono::steady_clock::now();
    canceller2.join();
    ASSERT_FALSE(next.ok());
    EXPECT_EQ(next.error().text, "context canceled");
    EXPECT_TRUE(next.error().is(ErrorKind::cancelled));
    EXPECT_LT(returned.time_since_epoch().count() - cancelNs.load(),
              std::chrono::nanoseconds(500ms).count());
    // body is still alive here, so the close that the upstream saw came from the cancellation and
    // not from dropping the response.
    EXPECT_TRUE(upstreamSawClose.get_future().get());
}

TEST(NetMediaClient, ChecksTheAddressOfEveryNewConnection) {
    // The answer changes between two connections: the second one is refused
    // and nothing reaches the private side.
    LoopbackServer server([](Conn& c) {
        // Answers one request and returns, so the second get cannot be served on this connection
        // and has to open its own.
        c.readHeader();
        c.write(test::httpResponse(200, "text/plain", "ok"));
    });
    AcceptCounter privateSide("127.0.0.2", server.port());
    std::atomic<int> lookups{0};
    MediaOptions opts;
    opts.resolve = [&](const Context&, const std::string&) -> Result<std::vector<IpBytes>> {
        // The first look-up gives the allowed address and each later one the private address: a
        // name that changes its answer once it has been accepted.
        return std::vector<IpBytes>{++lookups == 1 ? v4(127, 0, 0, 1) : v4(127, 0, 0, 2)};
    };
    opts.allow = loopbackAsPublic;
    auto client = makeMediaClient(opts);
    std::string url = "http://rebind.test:" + std::to_string(server.port()) + "/";
    auto first = get(Context::background(), *client, url);
    ASSERT_TRUE(first.ok()) << first.error().text;
    EXPECT_EQ(readAll(**first), "ok");
    // Replacing the result destroys the first response before the second request starts.
    first = Result<ResponsePtr>(Error{""});
    auto second = get(Context::background(), *client, url);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().text, "No public endpoint available");
    EXPECT_EQ(lookups.load(), 2);  // one look-up per connection, none by anyone else
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(privateSide.pending(), 0);
}

TEST(NetMediaClient, KeepsAtMostFourIdleConnectionsPerHost) {
    LoopbackServer server(keepAliveOk);
    Fixture f;
    // Six responses are held open with their bodies unread, so none of their connections can serve
    // another request of the batch. Reading them all afterwards frees the six at about the same
    // time, more than the pool may keep.
    auto batch = [&] {
        std::vector<ResponsePtr> open;
        for (int i = 0; i < 6; ++i) {
            auto r = get(Context::background(), *f.client, server.base() + "/x");
            EXPECT_TRUE(r.ok()) << r.error().text;
            // Moved into the vector so that the response outlives this pass; letting it go here
            // would free its connection too early.
            if (r) open.push_back(std::move(*r));
        }
        for (auto& r : open) EXPECT_EQ(readAll(*r), "ok");
    };
    batch();
    EXPECT_EQ(server.connections(), 6);
    batch();
    // The second batch needs six connections and finds four idle ones, so it opens two: 6 + 2 = 8.
    // Without the limit the count would stay at 6, and without any reuse it would reach 12.
    EXPECT_EQ(server.connections(), 8);  // four reused, two new
}

TEST(NetMediaClient, ClosingTheResponseEarlyClosesTheConnection) {
    std::promise<bool> sawClose;
    LoopbackServer server([&](Conn& c) {
        c.readHeader();
        // A million bytes are announced and seven sent. The rest never comes, so this response
        // cannot be finished and its connection cannot be used again.
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\npartial");
        sawClose.set_value(c.peerClosed(5000));
    });
    Fixture f;
    auto r = get(Context::background(), *f.client, server.base() + "/");
    ASSERT_TRUE(r.ok()) << r.error().text;
    char buf[7];
    EXPECT_EQ(readFull((*r)->body(), buf).count, 7u);
    // Overwriting the result destroys the response with most of its body outstanding. The server
    // must then see the close within its 5 s wait.
    r = Result<ResponsePtr>(Error{""});
    EXPECT_TRUE(sawClose.get_future().get());
}

TEST(NetMediaClient, WriteToPassesEveryPieceOnAndStopsAtTheWritersFailure) {
    // A relay's writer: keeps what it gets, and fails once it holds `failAt` bytes.
    class Sink : public ByteWriter {
      public:
        explicit Sink(std::size_t failAt) : failAt_(failAt) {}
        Status write(std::string_view d) override {
            // The size is checked before the append, so the write that crosses the limit still
            // succeeds and the next one fails. With 49,900 bytes held, a piece of 1,024 brings the
            // sink to 50,924, and only the write after that reports the error. This is why the
            // test expects at least failAt bytes.
            if (out.size() >= failAt_) return Error{"listener gone"};
            out.append(d);
            return {};
        }
        std::string out;

      private:
        std::size_t failAt_;
    };
    // The first piece comes with the header, the rest later and in many pieces.
    std::string body;
    // The pattern repeats every 23 letters, which divides neither the server's pieces of 7000 nor
    // the 1024 passed to writeTo, so a lost or doubled piece of those sizes shifts the text and
    // shows in the comparison.
    for (int i = 0; i < 200000; ++i) body += char('a' + i % 23);
    std::promise<bool> sawClose;
    LoopbackServer server([&](Conn& c) {
        bool cut = test::requestTarget(c.readHeader()) == "/cut";
        // No length is sent, so the end of the connection marks the end of the body. For /whole
        // that happens when the handler returns.
        c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body.substr(0, 100));
        std::this_thread::sleep_for(20ms);
        // After the first 100 bytes, 199,900 remain: 28 pieces of 7000 and a last one of 3900,
        // which substr shortens by itself. A failed write means that the client has left.
        for (std::size_t at = 100; at < body.size(); at += 7000) {
            if (!c.write(body.substr(at, 7000))) break;
        }
        // Only the cut transfer reports the close. The test waits for it in that case alone, and
        // the promise can be set only once.
        if (cut) sawClose.set_value(c.peerClosed(5000));
    });
    Fixture f;
    // std::size_t(-1) is the largest value, so that sink never fails and the whole body passes.
    // 50000 is less than the body's 200,000 bytes, so the second round is cut short.
    for (std::size_t failAt : {std::size_t(-1), std::size_t(50000)}) {
        SCOPED_TRACE(failAt);
        bool cut = failAt < body.size();
        auto r = get(Context::background(), *f.client, server.base() + (cut ? "/cut" : "/whole"));
        ASSERT_TRUE(r.ok()) << r.error().text;
        Sink sink(failAt);
        // writeTo gives back an Error in either case: the end of the stream after a full transfer,
        // or the writer's own error, passed on unchanged.
        Error why = (*r)->body().writeTo(sink, 1024);
        if (!cut) {
            EXPECT_TRUE(isEOF(why)) << why.text;
            EXPECT_TRUE(sink.out == body);
        } else {
            EXPECT_EQ(why.text, "listener gone");
            EXPECT_GE(sink.out.size(), failAt);
            // What the sink did accept must be an unbroken start of the body, with no gap before
            // the failure.
            EXPECT_TRUE(sink.out == body.substr(0, sink.out.size()));
            // The transfer ends with the write: the station sees its listener leave.
            EXPECT_TRUE(sawClose.get_future().get());
        }
    }
}

TEST(NetMediaClient, CancellationEndsResolutionAndConnect) {
    std::promise<void> resolving;
    MediaOptions opts;
    opts.resolve = [&](const Context& ctx, const std::string&) -> Result<std::vector<IpBytes>> {
        // A promise can be set only once, so this resolver allows for exactly one look-up.
        resolving.set_value();
        // A true result means the context was cancelled during the wait. Without a cancel the
        // resolver would sit here for 10 s, far beyond the 1 s that the test allows.
        if (ctx.waitFor(10s)) return Error{std::string(kCancelled)};
        return std::vector<IpBytes>{};
    };
    opts.allow = loopbackAsPublic;
    auto client = makeMediaClient(opts);
    Context ctx;
    std::thread canceller([&] {
        // Cancels only once the resolver has been entered, so the request is already under way and
        // not refused at the start.
        resolving.get_future().wait();
        ctx.cancel();
    });
    auto t0 = std::chrono::steady_clock::now();
    auto r = get(ctx, *client, "http://slow-dns.test/");
    canceller.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "context canceled");
    EXPECT_TRUE(r.error().is(ErrorKind::cancelled));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

TEST(NetMediaClient, BoundsTheTlsHandshake) {
    // A server that accepts and never answers the client hello (for a minute,
    // far beyond the bound below, unless the client gives up first).
    LoopbackServer server([](Conn& c) { c.peerClosed(60000); });
    MediaOptions opts;
    // The TCP connection succeeds and then stays silent, so the handshake is the step that has to
    // run into this limit.
    opts.tlsTimeout = 200ms;
    Fixture f(opts);
    auto t0 = std::chrono::steady_clock::now();
    auto r = get(Context::background(), *f.client,
                 "https://127.0.0.1:" + std::to_string(server.port()) + "/");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "TLS handshake timeout");
    // Measured 0.2 s quiet and 2.8 s on two loaded cores; without the limit
    // it waits out the server's minute.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 15s);
}

TEST(NetMediaClient, DialsIPv6Addresses) {
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    // The port in the address is zero, so the kernel picks a free one, which getsockname reads
    // back below. A machine without IPv6 loopback fails here, and the test is skipped.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 4) != 0) {
        if (fd >= 0) ::close(fd);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin6_port);
    std::thread serve([fd] {
        // Takes a single connection and answers it once, so the thread ends by itself after the
        // one request made below.
        Conn c(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
        c.readHeader();
        c.write(test::httpResponse(200, "text/plain", "six"));
    });
    Fixture f;
    // The first address is refused by the policy below, so the client has to pass over it and dial
    // ::1.
    f.dns.table["v6.test"] = {*parseIP("fd00::1"), *parseIP("::1")};
    // The fixture only lends its name table here. Its own client uses loopbackAsPublic, which does
    // not single out ::1, so another client is made with a policy that allows that address alone.
    MediaOptions opts;
    opts.resolve = f.dns.resolver();
    opts.allow = [](const IpBytes& ip) { return ip == *parseIP("::1"); };
    auto client = makeMediaClient(opts);
    auto byName =
        get(Context::background(), *client, "http://v6.test:" + std::to_string(port) + "/");
    ASSERT_TRUE(byName.ok()) << byName.error().text;
    EXPECT_EQ(readAll(**byName), "six");
    // Joined before the listening socket is closed, because the thread calls accept on that
    // descriptor.
    serve.join();
    ::close(fd);
}

TEST(NetMediaClient, ServesConcurrentRequests) {
    LoopbackServer server(keepAliveOk);
    Fixture f;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The threads use f, server and good by reference, so all of them are joined before the
        // count is read and before those objects go away.
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                auto r = get(Context::background(), *f.client, server.base() + "/c");
                // A failed request or a wrong body is simply not counted, so one bad answer leaves
                // the total below 8 * 10 = 80.
                if (r && readAll(**r) == "ok") ++good;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 80);
    // Idle connections are reused: far fewer than one per request. How many
    // more than the eight threads get opened depends on how the threads
    // interleave with the idle limit (a sanitizer build has seen 15).
    EXPECT_LE(server.connections(), 8 * 3);
}

}  // namespace
}  // namespace tw::net
