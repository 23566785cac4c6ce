#pragma once
// The player's services with the outside world on loopback, and its routes
// registered as start-up registers them, on the real server on 127.0.0.1.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "http/gate.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "net/client.hpp"
#include "player/image_slots.hpp"
#include "player/now_playing.hpp"
#include "player/routes.hpp"
#include "player/services.hpp"
#include "support/temp_dir.hpp"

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

struct TestServicesOptions {
    std::vector<std::string> mirrors{};
    std::optional<std::filesystem::path> exeDir{};  // a fresh temporary folder when unset
    player::NowPlaying::Clock clock{};
    std::chrono::milliseconds imageFetchTimeout{10000};
};

// Every service the routes use, owned here: temporary data and executable
// folders (with the data directory's cache folder), the real directory and
// media clients, and a beat counter for the heartbeat.
struct TestServices {
    explicit TestServices(TestServicesOptions o = {})
        : nowPlaying(std::move(o.clock)),
          services{.dataDir = data.path(),
                   .exeDir = o.exeDir.value_or(exe.path()),
                   .directoryClient = *directory,
                   .mediaClient = *media,
                   .nowPlaying = nowPlaying,
                   .imageSlots = imageSlots,
                   .mirrors = std::move(o.mirrors),
                   .heartbeat = [this] { ++beats; },
                   .imageFetchTimeout = o.imageFetchTimeout} {
        // The fake mirrors are on loopback; a proxy from the environment must
        // not stand between them and the player.
        ::setenv("NO_PROXY", "127.0.0.1", 1);
        ::setenv("no_proxy", "127.0.0.1", 1);
        std::filesystem::create_directories(data.path() / "cache");
    }
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    TempDir data;
    TempDir exe;
    std::unique_ptr<net::Client> directory = net::makeDirectoryClient();
    std::unique_ptr<net::Client> media = net::makeMediaClient(loopbackMedia());
    player::NowPlaying nowPlaying;
    player::ImageSlots imageSlots;
    std::atomic<int> beats{0};
    player::Services services;
};

// registerRoutes over the given services on the real server; behind the
// gate when a token path is given, with extra test-only routes first.
class RouteServer {
  public:
    explicit RouteServer(const player::Services& services, std::string token = "",
                         http::ServerOptions options = {},
                         std::vector<std::pair<std::string, http::Handler>> extra = {})
        : server_([this](http::ResponseWriter& w, http::Request& r) { entry_(w, r); }, options) {
        for (auto& [path, handler] : extra) router_.add(path, std::move(handler));
        player::registerRoutes(router_, services);
        auto st = server_.listen("127.0.0.1", 0);
        if (!st) throw std::runtime_error("listen: " + st.error().text);
        auto serve = [this](http::ResponseWriter& w, http::Request& r) { router_.serve(w, r); };
        if (token.empty()) {
            entry_ = serve;
        } else {
            entry_ = http::makeGate(server_.address(), token, serve);
        }
        server_.start();
    }
    ~RouteServer() { server_.close(); }

    int port() const { return server_.port(); }
    std::string address() const { return server_.address(); }
    http::Server& server() { return server_; }

  private:
    http::Router router_;
    http::Handler entry_;
    http::Server server_;
};

}  // namespace tw::test
