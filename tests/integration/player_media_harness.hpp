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

#include "http/router.hpp"
#include "http/server.hpp"
#include "net/client.hpp"
#include "player/hls_route.hpp"
#include "player/image_route.hpp"
#include "player/image_slots.hpp"
#include "player/metadata_route.hpp"
#include "player/now_playing.hpp"
#include "player/stream_route.hpp"
#include "support/http_client.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "util/query.hpp"

namespace tw::test {

// Loopback counts as public here; every other address keeps the shipped policy.
inline net::MediaOptions loopbackMedia() {
    net::MediaOptions o;
    o.allow = [](const net::IpBytes& ip) {
        if (ip.size() == 4 && ip[0] == 127) return true;
        return net::publicIP(ip);
    };
    return o;
}

struct MediaRoutes {
    explicit MediaRoutes(player::NowPlaying::Clock clock = {})
        : media(net::makeMediaClient(loopbackMedia())),
          store(std::make_shared<player::NowPlaying>(std::move(clock))),
          server([this](http::ResponseWriter& w, http::Request& r) { router.serve(w, r); }) {
        router.add("/stream", player::streamRoute(*media, *store));
        router.add("/metadata", player::metadataRoute(store));
        router.add("/hls", player::hlsRoute(*media));
        router.add("/image", player::imageRoute(*media, slots, player::ImageOptions{images()}));
        router.add("/", [](http::ResponseWriter& w, http::Request&) {
            http::plainError(w, 404, "404 page not found");
        });
        EXPECT_TRUE(server.listen("127.0.0.1", 0).ok());
        server.start();
    }
    ~MediaRoutes() { server.close(); }

    int port() const { return server.port(); }
    std::filesystem::path images() const { return dir.path() / "images"; }
    HttpResponse get(const std::string& route, const std::string& url,
                     const std::string& extraHeaders = "") {
        return httpRequest(port(), "GET", route + "?url=" + queryEscape(url), "x", extraHeaders);
    }

    TempDir dir;
    std::unique_ptr<net::Client> media;
    std::shared_ptr<player::NowPlaying> store;
    player::ImageSlots slots;
    http::Router router;
    http::Server server;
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

// Polls cond until it holds or the time is up.
inline bool eventually(const std::function<bool()>& cond,
                       std::chrono::milliseconds d = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

// A close-delimited upstream response header.
inline std::string streamHeader(int status, const std::string& extra) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + extra + "Connection: close\r\n\r\n";
}

}  // namespace tw::test
