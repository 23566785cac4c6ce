#pragma once
// The player's request chain (gate, router, every registered route) on a
// real server on 127.0.0.1, with its executable folder and data directory in
// temporary folders.
#include <memory>
#include <optional>
#include <string>

#include "http/gate.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "player/routes.hpp"
#include "player/services.hpp"
#include "support/http_client.hpp"
#include "support/temp_dir.hpp"

namespace tw::test {

class StaticPlayer {
  public:
    static constexpr const char* kToken = "/0123456789abcdef0123456789abcdef/";

    // exeDir replaces the executable's folder when given.
    explicit StaticPlayer(std::optional<std::filesystem::path> exeDir = std::nullopt) {
        services_.exeDir = exeDir.value_or(exe_.path());
        services_.dataDir = data_.path();
        player::registerRoutes(router_, services_);
        auto router = &router_;
        server_ = std::make_unique<http::Server>(
            [this, router](http::ResponseWriter& w, http::Request& r) { gate_(w, r); });
        if (!server_->listen("127.0.0.1", 0)) return;
        gate_ = http::makeGate(
            server_->address(), kToken,
            [router](http::ResponseWriter& w, http::Request& r) { router->serve(w, r); });
        server_->start();
    }
    ~StaticPlayer() { server_->close(); }

    const std::filesystem::path& exeDir() const { return exe_.path(); }
    const std::filesystem::path& dataDir() const { return data_.path(); }
    int port() const { return server_->port(); }
    std::string host() const { return server_->address(); }

    // Request text for a route (path after the token, "hls.min.js").
    std::string request(const std::string& method, const std::string& route,
                        const std::string& extra = "") const {
        return method + " " + kToken + route + " HTTP/1.1\r\nHost: " + host() + "\r\n" + extra +
               "\r\n";
    }
    HttpResponse call(const std::string& method, const std::string& route,
                      const std::string& extra = "") const {
        return httpRequest(port(), method, std::string(kToken) + route, host(), extra);
    }

  private:
    TempDir exe_;
    TempDir data_;
    player::Services services_;
    http::Router router_;
    http::Handler gate_;
    std::unique_ptr<http::Server> server_;
};

// The plain-text error form behind the gate.
inline void expectPlainError(const HttpResponse& r, int status, const std::string& message) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r.body, message + "\n");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(message.size() + 1));
    EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
    EXPECT_FALSE(r.has("Last-Modified"));
}

}  // namespace tw::test
