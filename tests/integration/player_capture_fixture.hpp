#pragma once
// The player's routes as registerRoutes wires them (gate included) on a real
// server on 127.0.0.1, with a capture store in a temporary data directory
// and a media client that lets loopback stand in for the public internet.
#include <gtest/gtest.h>

#include <memory>

#include "http/gate.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "net/client.hpp"
#include "player/capture/store.hpp"
#include "player/routes.hpp"
#include "player/services.hpp"
#include "support/http_client.hpp"
#include "support/temp_dir.hpp"
#include "util/query.hpp"

namespace tw::test {

class CapturePlayer {
  public:
    static constexpr const char* kToken = "/0123456789abcdef0123456789abcdef/";

    explicit CapturePlayer(player::capture::Limits limits = {}, player::capture::Clocks clocks = {})
        : media_(net::makeMediaClient(loopbackAllowed())),
          store_(data_.path() / "capture", limits, std::move(clocks)) {
        services_.dataDir = data_.path();
        services_.exeDir = data_.path();
        services_.mediaClient = media_.get();
        services_.captures = &store_;
        player::registerRoutes(router_, services_);
        server_ = std::make_unique<http::Server>(
            [this](http::ResponseWriter& w, http::Request& r) { gate_(w, r); });
        EXPECT_TRUE(server_->listen("127.0.0.1", 0).ok());
        gate_ = http::makeGate(
            server_->address(), kToken,
            [this](http::ResponseWriter& w, http::Request& r) { router_.serve(w, r); });
        server_->start();
    }
    ~CapturePlayer() { server_->close(); }

    HttpResponse call(const std::string& route) const {
        return httpRequest(server_->port(), "GET", std::string(kToken) + route, server_->address());
    }
    HttpResponse stream(const std::string& url, const std::string& id,
                        const std::string& extra = "") const {
        return call("stream?url=" + queryEscape(url) + "&id=" + id + extra);
    }
    player::capture::Store& store() { return store_; }
    std::filesystem::path folder() const { return data_.path() / "capture"; }

  private:
    static net::MediaOptions loopbackAllowed() {
        net::MediaOptions o;
        o.allow = [](const net::IpBytes& ip) {
            return (ip.size() == 4 && ip[0] == 127) || net::publicIP(ip);
        };
        return o;
    }

    TempDir data_;
    std::unique_ptr<net::Client> media_;
    player::capture::Store store_;
    player::Services services_;
    http::Router router_;
    http::Handler gate_;
    std::unique_ptr<http::Server> server_;
};

}  // namespace tw::test
