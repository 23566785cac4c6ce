// Both clients verify certificates against the system's trusted roots.
#include <gtest/gtest.h>

#include "net/client.hpp"
#include "setup_icon_tls_site.hpp"

namespace tw::net {
namespace {

TEST(NetTls, BothClientsRefuseAnUntrustedCertificate) {
    test::TlsSite site([](const std::string&) {
        return test::SiteReply{200, "text/plain", "x", ""};
    });
    MediaOptions opts;
    // Lets IPv4 loopback (127.x.x.x) through, so that the media client gets as far as the site's
    // certificate.
    opts.allow = [](const IpBytes& ip) { return ip.size() == 4 && ip[0] == 127; };
    auto media = makeMediaClient(opts);
    auto directory = makeDirectoryClient();
    for (Client* client : {media.get(), directory.get()}) {
        auto r = get(Context::background(), *client, site.base() + "/");
        ASSERT_FALSE(r.ok());
        // The text must name the certificate, so that a failure of another kind does not pass.
        EXPECT_NE(r.error().text.find("certificate"), std::string::npos) << r.error().text;
    }
    // One connection per client and no request target: each reached the site but gave up before
    // sending HTTP.
    EXPECT_EQ(site.connections(), 2);
    EXPECT_TRUE(site.targets().empty());
}

}  // namespace
}  // namespace tw::net
