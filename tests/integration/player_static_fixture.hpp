#pragma once
// The player's request chain (gate, router, every registered route) on a
// real server on 127.0.0.1, with its executable folder and data directory in
// temporary folders.
#include <memory>
#include <optional>
#include <string>

#include "player_route_server.hpp"
#include "support/http_client.hpp"

namespace tw::test {

class StaticPlayer {
  public:
    static constexpr const char* kToken = "/0123456789abcdef0123456789abcdef/";

    // exeDir replaces the executable's folder when given.
    explicit StaticPlayer(std::optional<std::filesystem::path> exeDir = std::nullopt)
        : world_(TestServicesOptions{.exeDir = exeDir}), server_(world_.services, kToken) {}

    const std::filesystem::path& exeDir() const { return world_.exe.path(); }
    const std::filesystem::path& dataDir() const { return world_.data.path(); }
    int port() const { return server_.port(); }
    std::string host() const { return server_.address(); }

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
    TestServices world_;
    RouteServer server_;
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
