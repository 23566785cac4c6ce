/*
 * Starts a server on a loopback port and checks over HTTP which requests the gate passes on to a
 * router and what each answer carries. The fixture listens first to learn its address, builds
 * router and gate around that address, and only then starts serving. The tests vary the target,
 * Host and Origin of a request and compare status, body and headers. Two signs tell how far a
 * request got: the security headers, and whether the connection stays open. They differ in one
 * case, an escaped token, which gets the headers but is still closed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/gate.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "support/http_client.hpp"

namespace tw::http {
namespace {

// The tests rely on the form of this value: it begins with 0, which one case writes as an escape,
// and it has letters, which another case turns to upper case.
const std::string kToken = "0123456789abcdef0123456789abcdef";
const std::string kTokenPath = "/" + kToken + "/";

// The gate in front of a router with answers that name the route reached.
class GateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        handler_ = std::make_shared<Handler>();
        // The gate needs the address, which is known only after listen() on port 0, while the
        // server wants its handler now. So the server gets a lambda that forwards to whatever
        // handler_ holds, and the gate is stored there before start(); a request served earlier
        // would call an empty function.
        server_ =
            std::make_unique<Server>([h = handler_](ResponseWriter& w, Request& r) { (*h)(w, r); });
        ASSERT_TRUE(server_->listen("127.0.0.1", 0).ok());
        address_ = server_->address();
        auto router = std::make_shared<Router>();
        router->add("/stations", [](ResponseWriter& w, Request&) {
            plainError(w, 503, "Directory unavailable");
        });
        router->add("/state", [](ResponseWriter& w, Request&) { w.writeHeader(405); });
        router->add("/", [](ResponseWriter& w, Request& r) {
            // Echoes the path and query as the router sees them, so the body shows that the token
            // is gone: app.js?x=1 below the token path gives "page:/app.js?x=1". The question mark
            // is written even without a query, hence "page:/?".
            if (r.path == "/" || r.path == "/app.js") {
                (void)w.write("page:" + r.path + "?" + r.rawQuery);
                return;
            }
            plainError(w, 404, "404 page not found");
        });
        *handler_ = makeGate(address_, kTokenPath,
                             [router](ResponseWriter& w, Request& r) { router->serve(w, r); });
        server_->start();
    }

    // An empty host stands for the server's own address. Header lines in extra must each end with
    // their own CRLF.
    test::HttpResponse request(const std::string& target, const std::string& host = "",
                               const std::string& extra = "", const std::string& method = "GET") {
        return test::httpRequest(server_->port(), method, target, host.empty() ? address_ : host,
                                 extra);
    }

    std::shared_ptr<Handler> handler_;
    std::unique_ptr<Server> server_;
    std::string address_;
};

// The first two headers must be both there or both missing; nosniff is expected either way, on
// refusals too.
void expectSecurityHeaders(const test::HttpResponse& r, bool present) {
    EXPECT_EQ(r.has("Content-Security-Policy"), present);
    EXPECT_EQ(r.has("Referrer-Policy"), present);
    if (present) {
        EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
        EXPECT_EQ(r.header("Content-Security-Policy"),
                  "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; "
                  "img-src 'self' data:; media-src 'self' blob:; worker-src 'self' blob:; "
                  "object-src 'none'; frame-ancestors 'none'");
    }
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
}

TEST_F(GateTest, AdmitsOnlyOwnHostAndExactToken) {
    std::string upper = kToken;
    for (auto& c : upper) c = char(std::toupper(c));
    std::string escaped = "/%30" + kToken.substr(1) + "/";  // '0' written as %30
    struct Case {
        std::string target, host;
        int status;
        std::string body;
        bool security;
    };
    // Host is matched as text, so localhost with the right port is refused. The token needs its
    // closing slash and its exact case. The escaped token is refused as well, but with the
    // security headers, unlike the other refusals. Rows below the token path with a 404 were
    // admitted and found no page.
    const Case cases[] = {
        {kTokenPath, "", 200, "page:/?", true},
        {kTokenPath, "localhost:" + std::to_string(server_->port()), 404, "404 page not found\n",
         false},
        {"/" + kToken, "", 404, "404 page not found\n", false},
        {"/" + upper + "/", "", 404, "404 page not found\n", false},
        {escaped, "", 404, "404 page not found\n", true},
        {kTokenPath + "index.html", "", 404, "404 page not found\n", true},
        {kTokenPath + "app.js?x=1", "", 200, "page:/app.js?x=1", true},
        {kTokenPath + "stations/", "", 404, "404 page not found\n", true},
        {kTokenPath + "stations", "", 503, "Directory unavailable\n", true},
        {"/wrong/", "", 404, "404 page not found\n", false},
    };
    for (const auto& c : cases) {
        auto r = request(c.target, c.host);
        EXPECT_EQ(r.status, c.status) << c.target << " " << c.host;
        EXPECT_EQ(r.body, c.body) << c.target;
        expectSecurityHeaders(r, c.security);
        if (c.status != 200) {
            EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
        }
    }
}

TEST_F(GateTest, UncleanPathRedirectsWithQueryKept) {
    // kTokenPath already ends in a slash, so this leaves "//stations" after the token, which is
    // cleaned to "/stations"; the plus sign in the query stays as sent.
    auto r = request(kTokenPath + "/stations?name=a+b");
    EXPECT_EQ(r.status, 301);
    EXPECT_EQ(r.header("Location"), "/stations?name=a+b");
    // The location lacks the token, so following it is refused.
    EXPECT_EQ(request("/stations?name=a+b").status, 404);
    auto dots = request(kTokenPath + "a/../app.js");
    EXPECT_EQ(dots.status, 301);
    EXPECT_EQ(dots.header("Location"), "/app.js");
}

TEST_F(GateTest, OriginMustBeOurOwn) {
    std::string own = "http://" + address_;
    std::string otherPort = "http://127.0.0.1:" + std::to_string(server_->port() + 1);
    struct Case {
        std::string target;
        std::vector<std::string> origins;  // one header line each
        int status;
        bool security;
    };
    // An empty Origin counts as none, while "null", another port or a mere trailing slash is
    // refused. Two Origin lines are refused even when both are our own.
    const Case cases[] = {
        {kTokenPath, {own}, 200, true},
        {kTokenPath, {"null"}, 403, false},
        {kTokenPath, {otherPort}, 403, false},
        {kTokenPath, {own + "/"}, 403, false},
        {kTokenPath, {""}, 200, true},
        // More than one Origin is refused, whichever comes first.
        {kTokenPath, {"", "http://evil.example"}, 403, false},
        {kTokenPath, {own, "http://evil.example"}, 403, false},
        {kTokenPath, {own, own}, 403, false},
        {"/wrong/", {"http://evil.example"}, 404, false},  // token first, origin later
    };
    for (const auto& c : cases) {
        std::string extra;
        // Each origin becomes a separate header line, so {own, own} really sends the header twice.
        for (const auto& o : c.origins) extra += "Origin: " + o + "\r\n";
        auto r = request(c.target, "", extra, "POST");
        EXPECT_EQ(r.status, c.status) << extra;
        expectSecurityHeaders(r, c.security);
        if (c.status == 403) {
            EXPECT_EQ(r.body, "Forbidden\n");
        }
    }
}

// A refused request ends its connection, so that clients without the token
// cannot hold the server's connections; an admitted one keeps it open.
TEST_F(GateTest, ARefusalClosesTheConnection) {
    using namespace std::chrono_literals;
    struct Case {
        std::string target, extra;
        int status;
        bool closes;
    };
    // Closing depends on who answered, not on the status: a 404 from the gate closes, a 404 from
    // the router does not.
    const Case cases[] = {
        {"/", "", 404, true},
        {"/wrong/", "", 404, true},
        {"/%30" + kToken.substr(1) + "/", "", 404, true},
        {kTokenPath, "Origin: http://evil.example\r\n", 403, true},
        {kTokenPath, "", 200, false},
        {kTokenPath + "index.html", "", 404, false},  // the router's 404, past the gate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " " + c.extra);
        test::HttpConnection conn(server_->port());
        ASSERT_TRUE(conn.send("GET " + c.target + " HTTP/1.1\r\nHost: " + address_ + "\r\n" +
                              c.extra + "\r\n"));
        auto r = conn.read();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("Connection"), c.closes ? "close" : "");
        if (c.closes) {
            EXPECT_TRUE(conn.closedByPeer(10s));
        } else {
            // A second answer on the same connection proves that it is still usable, which a
            // missing Connection header alone would not.
            ASSERT_TRUE(
                conn.send("GET " + kTokenPath + " HTTP/1.1\r\nHost: " + address_ + "\r\n\r\n"));
            EXPECT_EQ(conn.read().status, 200);
        }
    }
}

TEST_F(GateTest, HandlerErrorsCarrySecurityHeaders) {
    // This handler writes a bare status and sets no headers, so the ones checked here must come
    // from outside it.
    auto r = request(kTokenPath + "state", "", "", "HEAD");
    EXPECT_EQ(r.status, 405);
    expectSecurityHeaders(r, true);
    auto e = request(kTokenPath + "stations");
    EXPECT_EQ(e.status, 503);
    // "Directory unavailable" has 21 characters, and the newline after it makes 22.
    EXPECT_EQ(e.header("Content-Length"), "22");
    expectSecurityHeaders(e, true);
}

}  // namespace
}  // namespace tw::http
