/*
 * Tests the three steps of following a redirect, each on plain values and without a network.
 * `resolveLocation` turns a Location value into an absolute address, `checkRedirect` decides
 * whether that hop may be taken, and `nextRequest` derives the request to send there.
 */
#include <gtest/gtest.h>

#include "net/redirects.hpp"

namespace tw::net {
namespace {

// The base loses its query and last path segment before a relative location is joined, so "z"
// against /x/y gives /x/z. Surplus ".." steps stop at the root, and spaces are percent-encoded,
// including those from the base. An ftp address resolves without error here; refusing it is left
// to `checkRedirect`.
TEST(NetRedirects, ResolvesLocationsAgainstTheCurrentAddress) {
    struct Case {
        const char* base;
        const char* location;
        const char* want;
    } cases[] = {
        {"http://a.example/x/y?q=1", "/z", "http://a.example/z"},
        {"http://a.example/x/y", "z", "http://a.example/x/z"},
        {"http://a.example/x/y", "../z?k=v", "http://a.example/z?k=v"},
        {"http://a.example/x", "//b.example/p", "http://b.example/p"},
        {"https://a.example/x", "http://b.example:8000/", "http://b.example:8000/"},
        {"http://a.example/x", "ftp://b.example/f", "ftp://b.example/f"},
        {"http://a.example/x", "/my stream", "http://a.example/my%20stream"},
        {"http://a.example/x/y", "../../../z", "http://a.example/z"},
        {"http://a.example/x", "/../z", "http://a.example/z"},
        {"http://a.example/my dir/x", "y", "http://a.example/my%20dir/y"},
    };
    for (const auto& c : cases) {
        auto r = resolveLocation(c.base, c.location);
        ASSERT_TRUE(r.ok()) << c.location;
        EXPECT_EQ(*r, c.want) << c.location;
    }
    // The IPv6 bracket is never closed, so there is no host to resolve and the result is an error.
    EXPECT_FALSE(resolveLocation("http://a.example/", "http://[bad/").ok());
}

TEST(NetRedirects, TheCheckCountsRequestsAndValidatesHops) {
    RedirectPolicy media{8, "Too many redirects", true};
    RedirectPolicy directory{10, "stopped after 10 redirects", false};
    struct Case {
        const RedirectPolicy* policy;
        // Requests already sent, the first one included. With a limit of 8, the hop after 7
        // requests is allowed and the one after 8 is refused.
        std::size_t sent;
        const char* next;
        const char* error;
    } cases[] = {
        {&media, 1, "http://b.example/", nullptr},
        {&media, 7, "http://b.example/", nullptr},
        {&media, 8, "http://b.example/", "Too many redirects"},
        {&media, 3, "ftp://b.example/", "Invalid URL"},
        {&media, 8, "ftp://b.example/", "Too many redirects"},
        {&directory, 9, "http://b.example/", nullptr},
        {&directory, 10, "http://b.example/", "stopped after 10 redirects"},
    };
    for (const auto& c : cases) {
        // The count is tested before the address: ftp after 3 requests is "Invalid URL", but after
        // 8 it is "Too many redirects".
        auto st = checkRedirect(*c.policy, c.sent, c.next);
        if (!c.error) {
            EXPECT_TRUE(st.ok()) << c.sent << " " << c.next;
        } else {
            ASSERT_FALSE(st.ok()) << c.sent << " " << c.next;
            EXPECT_EQ(st.error().text, c.error);
        }
    }
}

TEST(NetRedirects, NextRequestKeepsOrChangesTheMethodAndDropsCredentialsAcrossHosts) {
    OutRequest post;
    post.method = "POST";
    post.url = "http://a.example/x";
    post.headers.set("Authorization", "secret");
    post.headers.set("Icy-MetaData", "1");
    struct Case {
        int status;
        const char* method;
    } cases[] = {{301, "GET"}, {302, "GET"}, {303, "GET"}, {307, "POST"}, {308, "POST"}};
    for (const auto& c : cases)
        EXPECT_EQ(nextRequest(post, c.status, "http://a.example/y").method, c.method);

    // A HEAD must stay HEAD even on 303, which turns a POST into GET; a GET would fetch a body
    // nobody asked for.
    OutRequest head = post;
    head.method = "HEAD";
    EXPECT_EQ(nextRequest(head, 303, "http://a.example/y").method, "HEAD");

    // Host names compare without regard to case, so A.example is still the same host and keeps the
    // credentials.
    auto same = nextRequest(post, 307, "http://A.example/y");
    EXPECT_EQ(same.headers.value("Authorization"), "secret");
    // A different host loses Authorization only; the other header travels on.
    auto other = nextRequest(post, 307, "http://b.example/y");
    EXPECT_FALSE(other.headers.has("Authorization"));
    EXPECT_EQ(other.headers.value("Icy-MetaData"), "1");
    EXPECT_EQ(other.url, "http://b.example/y");
}

}  // namespace
}  // namespace tw::net
