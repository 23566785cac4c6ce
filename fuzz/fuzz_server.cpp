// The real server with the gate and every route, fed raw bytes over
// loopback. In the input, "{host}" stands for the listener's address,
// "{token}" for the path token and "{up}" for a fake upstream on loopback
// that plays directory mirror, station, playlist and image at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "http/gate.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "net/client.hpp"
#include "player/image_slots.hpp"
#include "player/now_playing.hpp"
#include "player/routes.hpp"

namespace {

// Fixed, so that inputs in the corpus keep reaching the routes behind the gate from one run to the
// next.
constexpr const char* kToken = "/0123456789abcdef0123456789abcdef/";

// Chooses the answer by the first line of the request alone. The order of the tests matters: a
// path with both "/json/" and ".png" gets the JSON.
std::string answerFor(const std::string& request) {
    auto line = request.substr(0, request.find('\r'));
    auto has = [&](const char* s) { return line.find(s) != std::string::npos; };
    std::string type, body, extra;
    if (has("/json/")) {
        type = "application/json";
        body = "[{\"stationuuid\":\"96062a7b-0601-11e8-ae97-52543be04c81\",\"name\":\"A\"}]";
    } else if (has(".m3u8")) {
        type = "application/vnd.apple.mpegurl";
        body = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nseg1.ts\n#EXT-X-ENDLIST\n";
    } else if (has(".png")) {
        type = "image/png";
        // A PNG signature followed by 32 zero bytes: enough to start like an image, with no real
        // picture behind it.
        body = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0');
    } else {
        type = "audio/mpeg";
        extra = "icy-metaint: 16\r\n";
        std::string meta = "StreamTitle='A - B';";
        meta.resize(32, '\0');
        // Each round adds 16 audio bytes, matching icy-metaint, then a length byte of 2, which
        // stands for 2 * 16 = 32 bytes of metadata, the size meta was padded to. Three rounds make
        // 3 * 49 = 147 bytes.
        for (int i = 0; i < 3; ++i) body += std::string(16, char('a' + i)) + char(2) + meta;
    }
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// One detached thread per upstream connection: reads the header, answers, closes.
class Upstream {
  public:
    Upstream() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is still 0, so the system picks a free one, which getsockname
        // reads back.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0)
            std::abort();
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Captures a copy of the descriptor and not the object, so the detached thread does not
        // depend on the lifetime of Upstream.
        std::thread([fd = fd_] {
            for (;;) {
                int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                std::thread([c] {
                    std::string req;
                    char buf[4096];
                    // Stops at the end of the header, at 64 KiB, or after 2 seconds of silence.
                    // Whatever has arrived by then is still answered.
                    while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
                        pollfd p{c, POLLIN, 0};
                        if (::poll(&p, 1, 2000) <= 0) break;
                        auto n = ::recv(c, buf, sizeof buf, 0);
                        if (n <= 0) break;
                        req.append(buf, std::size_t(n));
                    }
                    auto answer = answerFor(req);
                    (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                    ::close(c);
                }).detach();
            }
        }).detach();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Everything one server needs, wired together once. Construction order matters: the port must be
// bound before the gate can be made from the address, and the gate must be set before the server
// starts, because the server's handler calls it.
struct World {
    World()
        : dataDir(std::filesystem::temp_directory_path() /
                  ("tw-fuzz-server-" + std::to_string(::getpid()))),
          directory(tw::net::makeDirectoryClient()),
          media(tw::net::makeMediaClient(loopbackMedia())),
          services{.dataDir = dataDir,
                   .exeDir = dataDir,
                   .directoryClient = *directory,
                   .mediaClient = *media,
                   .nowPlaying = nowPlaying,
                   .imageSlots = imageSlots,
                   .mirrors = {upstream.base()},
                   .heartbeat = [] {}},
          server([this](tw::http::ResponseWriter& w, tw::http::Request& r) { gate(w, r); },
                 options()) {
        for (auto d : {dataDir, dataDir / "cache", dataDir / "images"})
            std::filesystem::create_directories(d);
        ::setenv("NO_PROXY", "127.0.0.1", 1);
        tw::player::registerRoutes(router, services);
        // Port 0 lets the system choose, so several fuzzing processes can run side by side; the
        // data directory carries the process id for the same reason.
        if (!server.listen("127.0.0.1", 0)) std::abort();
        gate = tw::http::makeGate(
            server.address(), kToken,
            [this](tw::http::ResponseWriter& w, tw::http::Request& r) { router.serve(w, r); });
        server.start();
    }

    static tw::net::MediaOptions loopbackMedia() {
        tw::net::MediaOptions o;
        // Admits only IPv4 addresses in 127.x.x.x, the range in which Upstream listens.
        o.allow = [](const tw::net::IpBytes& ip) { return ip.size() == 4 && ip[0] == 127; };
        return o;
    }
    static tw::http::ServerOptions options() {
        tw::http::ServerOptions o;
        // Many inputs are incomplete requests. Short limits let the server give up on them well
        // inside the 2 seconds the fuzz target spends reading.
        o.headerTimeout = std::chrono::milliseconds(300);
        o.idleTimeout = std::chrono::milliseconds(300);
        o.bodyTimeout = std::chrono::milliseconds(300);
        return o;
    }

    // Members are initialised in this order, whatever the constructor's list says. upstream,
    // dataDir, both clients, nowPlaying and imageSlots must stay above services, which is built
    // from them.
    Upstream upstream;
    std::filesystem::path dataDir;
    std::unique_ptr<tw::net::Client> directory;
    std::unique_ptr<tw::net::Client> media;
    tw::player::NowPlaying nowPlaying;
    tw::player::ImageSlots imageSlots;
    tw::player::Services services;
    tw::http::Router router;
    tw::http::Handler gate;
    tw::http::Server server;
};

void replaceAll(std::string& s, std::string_view from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement is never scanned again, even
    // if it contains the pattern.
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Lives for the whole run: connection threads may outlast an input.
    static World& world = *new World();
    std::string in(reinterpret_cast<const char*>(data), size);
    replaceAll(in, "{host}", world.server.address());
    // The leading slash is dropped, so an input writes "/{token}beat" to get the token path
    // followed by "beat".
    replaceAll(in, "{token}", std::string(kToken).substr(1));
    replaceAll(in, "{up}", world.upstream.base());

    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(world.server.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int fd = -1;
    // A refused connection is a finding; a moment without a free local port
    // (thousands of runs a second) or a signal is not, so that is retried.
    for (int attempt = 0; fd < 0; ++attempt) {
        // Every attempt gets a new socket, as the one whose connect failed is closed.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
        // Saved at once, because close may overwrite errno.
        int err = errno;
        ::close(fd);
        fd = -1;
        bool again = err == EADDRNOTAVAIL || err == EINTR;  // libFuzzer's timer interrupts
        // With 10 ms between attempts, this allows about 5 seconds of retries before the run is
        // aborted.
        if (!again || attempt > 500) {
            // The number of open descriptors goes into the message to show whether the process was
            // running out of them.
            std::size_t fds = 0;
            for ([[maybe_unused]] const auto& e :
                 std::filesystem::directory_iterator("/proc/self/fd"))
                ++fds;
            std::fprintf(stderr, "connect to the server failed: %s (%zu open files)\n",
                         std::strerror(err), fds);
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Ends with a reset: no TIME_WAIT holds the local port afterwards.
    linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    (void)::send(fd, in.data(), in.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // Read until the server closes, bounded: a streaming answer is cut short.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char buf[16384];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Waiting at most 200 ms at a time lets the loop check its deadline again even when the
        // server sends nothing.
        if (::poll(&p, 1, 200) <= 0) continue;
        // Both an orderly close (0) and an error such as a reset (-1) end the reading. The bytes
        // themselves are not checked; this target looks for crashes and refused connections.
        if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    ::close(fd);
    return 0;
}
