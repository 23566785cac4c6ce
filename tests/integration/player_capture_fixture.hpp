#pragma once
// The player's routes as registerRoutes wires them (gate included) on a real
// server on 127.0.0.1, with a capture store in the test services' temporary
// data directory.
#include <gtest/gtest.h>

#include <memory>

#include "player/capture/store.hpp"
#include "player_route_server.hpp"
#include "support/http_client.hpp"
#include "support/temp_dir.hpp"
#include "util/query.hpp"

namespace tw::test {

class CapturePlayer {
  public:
    static constexpr const char* kToken = "/0123456789abcdef0123456789abcdef/";

    explicit CapturePlayer(player::capture::Limits limits = {}, player::capture::Clocks clocks = {})
        : store_(world_.data.path() / "capture", limits, std::move(clocks)) {
        world_.services.captures = &store_;
        server_ = std::make_unique<RouteServer>(world_.services, kToken);
    }

    HttpResponse call(const std::string& route) const {
        return httpRequest(server_->port(), "GET", std::string(kToken) + route, server_->address());
    }
    HttpResponse stream(const std::string& url, const std::string& id,
                        const std::string& extra = "") const {
        return call("stream?url=" + queryEscape(url) + "&id=" + id + extra);
    }
    player::capture::Store& store() { return store_; }
    std::filesystem::path folder() const { return world_.data.path() / "capture"; }

  private:
    TestServices world_;
    player::capture::Store store_;
    std::unique_ptr<RouteServer> server_;  // last: it stops before the store goes
};

}  // namespace tw::test
