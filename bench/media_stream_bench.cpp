// The live-stream relay against reading the same station directly, all on
// loopback in one run: throughput (plain, and with icy-metaint 16000), time
// to the first audio byte (also from live-rate stations with metadata at 32
// and 128 kbps), and resident memory per open stream, both of a station that
// sends little and of one that sends as fast as it can to listeners that
// have stopped reading.
// Goals: relay throughput >= 70 % of direct, first byte within 2 ms of
// direct (within 50 ms from a live-rate station), < 100 KiB per open stream
// in both cases.
// Usage: bench_media_stream_bench [MiB per throughput run=256] [open streams=200]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/router.hpp"
#include "http/server.hpp"
#include "loopback_socket.hpp"
#include "net/client.hpp"
#include "player/now_playing.hpp"
#include "player/stream_route.hpp"
#include "util/query.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMetaInt = 16000;

using bench::connectLoopback;
using bench::fail;
using bench::listenLoopback;
using bench::sendAll;

// The station, in a process of its own so that its memory is not counted.
// /plain and /icy send `total` audio bytes and close; /hold sends a little
// audio and stays open until the listener hangs up; /fast sends without end
// as fast as the connection takes it.
void stationProcess(int listenFd, std::size_t total) {
    std::string plain(1 << 20, '\0');
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = char((i * 7919) >> 3);
    std::string block = "StreamTitle='Bench song';";
    block.resize(32, '\0');
    block.insert(block.begin(), char(2));
    std::string icy;  // interleaved wire bytes for 64 intervals
    for (int i = 0; i < 64; ++i) icy += plain.substr(0, kMetaInt) + block;
    for (;;) {
        int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        std::thread([fd, total, &plain, &icy] {
            char req[4096];
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(fd, req, sizeof req, 0);
                if (n <= 0) break;
                head.append(req, std::size_t(n));
            }
            std::string target = head.substr(4, head.find(' ', 4) - 4);
            std::string h = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n";
            bool live = target.rfind("/live", 0) == 0;
            if (target == "/icy" || live) h += "icy-metaint: " + std::to_string(kMetaInt) + "\r\n";
            h += "Connection: close\r\n\r\n";
            sendAll(fd, h.data(), h.size());
            if (live) {
                // A station at its bit rate with no burst on connect: a
                // twentieth of a second of audio every 50 ms.
                std::size_t perTick = std::size_t(std::atoi(target.c_str() + 5)) * 1000 / 8 / 20;
                std::string piece(perTick, '\0');
                for (std::size_t at = 0;; at = (at + perTick) % icy.size()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    // icy holds whole intervals, so wrapping keeps the framing.
                    for (std::size_t i = 0; i < perTick; ++i) piece[i] = icy[(at + i) % icy.size()];
                    if (!sendAll(fd, piece.data(), piece.size())) break;
                }
            } else if (target == "/hold") {
                sendAll(fd, plain.data(), 4096);
                while (::recv(fd, req, sizeof req, 0) > 0) {
                }
            } else if (target == "/fast") {
                while (sendAll(fd, plain.data(), plain.size())) {
                }
            } else if (target == "/icy") {
                std::size_t periods = total / kMetaInt;
                for (std::size_t sent = 0; sent < periods; sent += 64)
                    if (!sendAll(fd, icy.data(), icy.size())) break;
            } else {
                for (std::size_t sent = 0; sent < total; sent += plain.size())
                    if (!sendAll(fd, plain.data(), plain.size())) break;
            }
            ::close(fd);
        }).detach();
    }
}

std::string get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// Reads a whole answer until the peer closes; bytes after the header.
std::size_t drain(int fd) {
    static std::vector<char> buf(1 << 20);
    std::size_t total = 0, headerEnd = 0;
    std::string head;
    for (;;) {
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        if (!headerEnd) {
            head.append(buf.data(), std::size_t(n));
            auto e = head.find("\r\n\r\n");
            if (e != std::string::npos) headerEnd = e + 4;
        }
        total += std::size_t(n);
    }
    return total - headerEnd;
}

double throughput(int port, const std::string& target, std::size_t& bytes) {
    int fd = connectLoopback(port);
    auto t0 = Clock::now();
    std::string req = get(target);
    sendAll(fd, req.data(), req.size());
    bytes = drain(fd);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(fd);
    return double(bytes) / (1024.0 * 1024.0) / s;
}

// Microseconds from sending the request to holding the first audio bytes.
double firstByte(int port, const std::string& target, bool chunked) {
    int fd = connectLoopback(port);
    std::string req = get(target);
    auto t0 = Clock::now();
    sendAll(fd, req.data(), req.size());
    std::string got;
    char buf[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) fail("no first byte");
        got.append(buf, std::size_t(n));
        auto e = got.find("\r\n\r\n");
        if (e == std::string::npos) continue;
        std::size_t body = e + 4;
        if (chunked) {
            auto line = got.find("\r\n", body);
            if (line == std::string::npos) continue;
            body = line + 2;
        }
        if (got.size() > body) break;
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    ::close(fd);
    return us;
}

// The same source read through the media client itself, without the relay.
double throughputClient(tw::net::Client& media, const std::string& url, std::size_t& bytes) {
    tw::net::OutRequest req;
    req.url = url;
    auto t0 = Clock::now();
    auto res = media.send(tw::Context::background(), req);
    if (!res) fail("media client request");
    std::vector<char> buf(32 * 1024);
    bytes = 0;
    for (;;) {
        auto n = (*res)->body().read(std::span<char>(buf.data(), buf.size()));
        if (!n) break;
        bytes += *n;
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return double(bytes) / (1024.0 * 1024.0) / s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long rssKiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            in >> kb;
            return kb;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

// Opens `streams` relayed streams of target, each read up to its first
// audio and then no more, and reports the resident memory each costs after
// settleMs; the streams are closed again.
double perStream(int relayPort, const char* label, const std::string& target, int streams,
                 int settleMs) {
    long before = rssKiB();
    std::vector<int> open;
    for (int i = 0; i < streams; ++i) {
        int fd = connectLoopback(relayPort);
        std::string req = get(target);
        sendAll(fd, req.data(), req.size());
        char buf[8192];
        std::size_t got = 0;
        while (got < 4096) {  // header and the first audio
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) fail("stream ended");
            got += std::size_t(n);
        }
        open.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    long after = rssKiB();
    double per = double(after - before) / streams;
    std::printf("rss %s: %ld KiB before, %ld KiB with %d open streams: %.1f KiB per stream\n",
                label, before, after, streams, per);
    for (int fd : open) ::close(fd);
    return per;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::size_t(std::atol(argv[1])) : 256;
    int streams = argc > 2 ? std::atoi(argv[2]) : 200;
    rlimit files{4096, 4096};
    ::setrlimit(RLIMIT_NOFILE, &files);

    int stationPort = 0;
    int stationFd = listenLoopback(stationPort);
    pid_t station = ::fork();
    if (station == 0) stationProcess(stationFd, mib << 20);
    ::close(stationFd);

    using namespace tw;
    net::MediaOptions options;
    options.allow = [](const net::IpBytes& ip) { return ip.size() == 4 && ip[0] == 127; };
    auto media = net::makeMediaClient(options);
    player::NowPlaying store;
    http::Router router;
    router.add("/stream", player::streamRoute(*media, store));
    http::Server server(
        [&router](http::ResponseWriter& w, http::Request& r) { router.serve(w, r); });
    if (!server.listen("127.0.0.1", 0)) fail("server listen");
    server.start();
    int relayPort = server.port();
    std::string base = "http://127.0.0.1:" + std::to_string(stationPort);
    auto relayed = [&](const std::string& path) {
        return "/stream?id=bench-1&url=" + queryEscape(base + path);
    };

    std::printf("throughput over %zu MiB (best of 3)\n", mib);
    for (const char* path : {"/plain", "/icy"}) {
        double direct = 0, client = 0, relay = 0;
        std::size_t directBytes = 0, clientBytes = 0, relayBytes = 0;
        for (int i = 0; i < 3; ++i) {
            direct = std::max(direct, throughput(stationPort, path, directBytes));
            client = std::max(client, throughputClient(*media, base + path, clientBytes));
            relay = std::max(relay, throughput(relayPort, relayed(path), relayBytes));
        }
        std::printf(
            "  %-6s direct %6.0f MiB/s  media client %6.0f MiB/s  relay %6.0f MiB/s"
            "  = %5.1f %% of direct, %5.1f %% of the media client\n",
            path, direct, client, relay, 100 * relay / direct, 100 * relay / client);
    }
    std::printf("  title recorded: \"%s\"\n", store.lookup("bench-1").Title.c_str());

    std::vector<double> directUs, relayUs;
    for (int i = 0; i < 200; ++i) {
        directUs.push_back(firstByte(stationPort, "/hold", false));
        relayUs.push_back(firstByte(relayPort, relayed("/hold"), true));
    }
    double d = median(directUs), r = median(relayUs);
    std::printf("first audio byte (median of 200): direct %.0f us, relay %.0f us, +%.0f us\n", d, r,
                r - d);

    for (const char* rate : {"/live128", "/live32"}) {
        std::vector<double> liveDirect, liveRelay;
        for (int i = 0; i < 5; ++i) {
            liveDirect.push_back(firstByte(stationPort, rate, false));
            liveRelay.push_back(firstByte(relayPort, relayed(rate), true));
        }
        double ld = median(liveDirect) / 1000, lr = median(liveRelay) / 1000;
        std::printf(
            "first audio byte from %s (median of 5): direct %.1f ms, relay %.1f ms, +%.1f ms %s\n",
            rate + 1, ld, lr, lr - ld, lr - ld <= 50 ? "(goal met)" : "(goal NOT met)");
    }

    // Give the connections of the runs above time to close, then open streams.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double perHold = perStream(relayPort, "idle station", relayed("/hold"), streams, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Relays of a fast station whose listeners read no more: what each holds
    // once the station has filled every buffer on the way.
    double perFast = perStream(relayPort, "fast station", relayed("/fast"), streams, 1500);
    std::printf(
        "goals: first byte <= +2 ms %s; < 100 KiB per stream: idle station %s, fast station "
        "with stopped listeners %s (throughput >= 70 %% of direct: see above)\n",
        r - d <= 2000 ? "met" : "NOT met", perHold < 100 ? "met" : "NOT met",
        perFast < 100 ? "met" : "NOT met");

    server.close();
    ::kill(station, SIGKILL);
    ::waitpid(station, nullptr, 0);
    return 0;
}
