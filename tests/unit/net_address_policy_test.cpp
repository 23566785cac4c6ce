#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "net/client.hpp"

namespace tw::net {
namespace {

struct UrlCase {
    const char* text;
    bool ok;
    const char* scheme = "";
    const char* host = "";
    const char* port = "";
};

TEST(NetValidURL, AcceptsOnlyAbsoluteHttpAddressesWithAHost) {
    const UrlCase cases[] = {
        {"http://radio.example/stream", true, "http", "radio.example", ""},
        {"https://radio.example:8443/a?b=c#frag", true, "https", "radio.example", "8443"},
        {"HTTP://Radio.Example/live", true, "http", "Radio.Example", ""},
        {"HtTpS://radio.example/", true, "https", "radio.example", ""},
        {"http://[2001:db8::1]:8000/x", true, "http", "2001:db8::1", "8000"},
        {"http://203.0.113.7", true, "http", "203.0.113.7", ""},
        {"http://radio.example/my stream.mp3", true, "http", "radio.example", ""},
        {"ftp://radio.example/file", false},
        {"radio.example/stream", false},
        {"//radio.example/stream", false},
        {"/relative/path", false},
        {"", false},
        {"http://user:pass@radio.example/", false},
        {"http://@radio.example/", false},
        {"http://:@radio.example/", false},
        {"http:///path", false},
        {"http://:8000/path", false},
        {"http://", false},
        {"http:radio.example", false},
        {"http://[]/", false},
        {"http://radio.example:/x", true, "http", "radio.example", ""},
        {"http://radio.example:port/", false},
        {"http://radio.example/\x01", false},
        {"http://radio.example/%zz", false},
        {"javascript:alert(1)", false},
        // A host is an IPv4 literal only when the whole host is one.
        {"http://1.2.3.4.example.net:8000/stream", true, "http", "1.2.3.4.example.net", "8000"},
        {"http://a1.2.3.4.example.net/", true, "http", "a1.2.3.4.example.net", ""},
        {"http://127.0.0.1.:8000/", true, "http", "127.0.0.1.", "8000"},
        {"http://10.0.0.1.nip.example", true, "http", "10.0.0.1.nip.example", ""},
        {"https://1.2.3.4.5/x?y", true, "https", "1.2.3.4.5", ""},
        {"http://1.2.3.4:8000/", true, "http", "1.2.3.4", "8000"},
        {"http://1.2.3.4.example.net:port/", false},
        {"http://1.2.3.4.ex[ample/", false},
        {"http://1.2.3.4.example.net%zz/", false},
        {"http://u@1.2.3.4.example.net/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = validURL(c.text);
        ASSERT_EQ(r.ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.error().text, "Invalid URL");
            continue;
        }
        EXPECT_EQ(r->text, c.text);
        EXPECT_EQ(r->scheme, c.scheme);
        EXPECT_EQ(r->host, c.host);
        EXPECT_EQ(r->port, c.port);
    }
}

TEST(NetWireURL, EncodesOnlyWhatAStrictParserRefuses) {
    EXPECT_EQ(wireURL("http://a.example/my stream|x.mp3?q=%20ä"),
              "http://a.example/my%20stream%7Cx.mp3?q=%20%C3%A4");
    EXPECT_EQ(wireURL("http://a.example/a-b_c~d!$&'()*+,;=:@/?#"),
              "http://a.example/a-b_c~d!$&'()*+,;=:@/?#");
}

IpBytes ip(const char* text) {
    unsigned char buf[16];
    if (inet_pton(AF_INET, text, buf) == 1) return IpBytes(buf, buf + 4);
    if (inet_pton(AF_INET6, text, buf) == 1) return IpBytes(buf, buf + 16);
    ADD_FAILURE() << "bad literal " << text;
    return {};
}

TEST(NetPublicIP, RefusesEverySetOfThePolicy) {
    struct Case {
        const char* addr;
        bool isPublic;
    } const cases[] = {
        {"0.0.0.0", false},          {"::", false},
        {"255.255.255.255", false},  {"127.0.0.1", false},
        {"127.255.255.254", false},  {"::1", false},
        {"224.0.0.1", false},        {"239.255.255.255", false},
        {"ff02::1", false},          {"ff00::", false},
        {"169.254.0.1", false},      {"169.254.255.255", false},
        {"fe80::1", false},          {"febf:ffff::1", false},
        {"10.0.0.5", false},         {"10.255.255.255", false},
        {"172.16.0.1", false},       {"172.31.255.255", false},
        {"192.168.1.1", false},      {"fc00::1", false},
        {"fd00::1", false},          {"100.64.0.1", false},
        {"100.127.255.255", false},  {"::ffff:192.168.1.1", false},
        {"::ffff:127.0.0.1", false}, {"::ffff:100.64.0.0", false},
        {"100.63.255.255", true},    {"100.128.0.1", true},
        {"8.8.8.8", true},           {"172.15.255.255", true},
        {"172.32.0.0", true},        {"192.167.255.255", true},
        {"169.253.255.255", true},   {"223.255.255.255", true},
        {"240.0.0.1", true},         {"11.0.0.1", true},
        {"2001:db8::1", true},       {"2a00:1450::1", true},
        {"fec0::1", true},           {"fbff::1", true},
        {"::ffff:8.8.8.8", true},    {"::2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        EXPECT_EQ(publicIP(ip(c.addr)), c.isPublic);
    }
}

TEST(NetPublicIP, RefusesAddressesOfTheWrongLength) {
    for (std::size_t n : {0u, 1u, 3u, 5u, 15u, 17u}) EXPECT_FALSE(publicIP(IpBytes(n, 8))) << n;
}

}  // namespace
}  // namespace tw::net
