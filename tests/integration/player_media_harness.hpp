#pragma once
// The media routes on the real server, with a media client whose address
// policy lets loopback stand in for the public internet.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "player_route_server.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"
#include "support/loopback_server.hpp"
#include "util/query.hpp"

namespace tw::test {

// The player's routes over test services on the real server, without the
// gate, so a test asks for "/stream?url=..." directly.
struct MediaRoutes {
    explicit MediaRoutes(TestServicesOptions o = {},
                         std::vector<std::pair<std::string, http::Handler>> extra = {})
        : world(std::move(o)), server(world.services, "", {}, std::move(extra)) {}

    int port() const { return server.port(); }
    std::filesystem::path images() const { return world.data.path() / "images"; }
    HttpResponse get(const std::string& route, const std::string& url,
                     const std::string& extraHeaders = "") {
        return httpRequest(port(), "GET", route + "?url=" + queryEscape(url), "x", extraHeaders);
    }

    TestServices world;
    player::NowPlaying& store = world.nowPlaying;
    player::ImageSlots& slots = world.imageSlots;
    RouteServer server;
};

// A latch the upstream scripts wait on; bounded so a failing test cannot hang.
class Gate {
  public:
    void open() {
        std::lock_guard l(mu_);
        open_ = true;
        cv_.notify_all();
    }
    bool wait(std::chrono::milliseconds d = std::chrono::seconds(10)) {
        std::unique_lock l(mu_);
        return cv_.wait_for(l, d, [&] { return open_; });
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

// A close-delimited upstream response header.
inline std::string streamHeader(int status, const std::string& extra) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + extra + "Connection: close\r\n\r\n";
}

}  // namespace tw::test
