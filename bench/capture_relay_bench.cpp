// The live-stream relay with the capture of recent tracks on, against the
// same relay with it off (the page's capture=0), all on loopback in one run:
// throughput from a fast ICY source, processor time per MiB from a source
// paced so that the capture writer keeps up, and time to the first audio byte.
// Goals: throughput with capture within 10 % of without, no measurable
// first-byte change.
// Usage: bench_capture_relay_bench [MiB per throughput run=256] [first-byte rounds=200]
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
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "http/router.hpp"
#include "http/server.hpp"
#include "loopback_socket.hpp"
#include "net/client.hpp"
#include "player/capture/store.hpp"
#include "player/now_playing.hpp"
#include "player/stream_route.hpp"
#include "util/query.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMetaInt = 16000;
constexpr std::size_t kBlocksPerSong = 4;  // a new title every 64,000 audio bytes

using bench::connectLoopback;
using bench::fail;
using bench::listenLoopback;
using bench::sendAll;

std::string metaBlock(const std::string& title) {
    std::string text = "StreamTitle='" + title + "';";
    std::size_t len = (text.size() + 15) / 16;
    std::string block(1, char(len));
    block += text;
    block.resize(1 + len * 16, '\0');
    return block;
}

// MPEG-1 layer III frames of 417 bytes (128 kbit/s) whose data holds no
// sync pattern, so the capture follows them frame by frame as it would a
// real station.
std::string mp3Audio(std::size_t n) {
    std::string frame(417, '\0');
    for (std::size_t i = 4; i < frame.size(); ++i) frame[i] = char((i * 37) & 0x7F);
    frame[0] = char(0xFF), frame[1] = char(0xFB), frame[2] = char(0x90), frame[3] = char(0x44);
    std::string out;
    while (out.size() < n) out += frame;
    out.resize(n);
    return out;
}

// The station, in a process of its own. /icy sends `total` audio bytes with
// a metadata block every 16,000 and a new title every 4 blocks, then closes;
// /hold sends one audio run and stays open until the listener hangs up.
void stationProcess(int listenFd, std::size_t total) {
    std::string audio = mp3Audio(kMetaInt * kBlocksPerSong * 16);
    std::string wire;  // 16 songs, each of 4 runs; the titles repeat after 16
    for (std::size_t b = 0; b < audio.size() / kMetaInt; ++b) {
        wire.append(audio, b * kMetaInt, kMetaInt);
        wire += b % kBlocksPerSong == 0 ? metaBlock("Song " + std::to_string(b / kBlocksPerSong))
                                        : std::string(1, '\0');
    }
    for (;;) {
        int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        std::thread([fd, total, &wire] {
            char req[4096];
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(fd, req, sizeof req, 0);
                if (n <= 0) break;
                head.append(req, std::size_t(n));
            }
            std::string target = head.substr(4, head.find(' ', 4) - 4);
            std::string h = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: " +
                            std::to_string(kMetaInt) + "\r\nConnection: close\r\n\r\n";
            sendAll(fd, h.data(), h.size());
            if (target == "/hold") {
                sendAll(fd, wire.data(), kMetaInt + 1);
                while (::recv(fd, req, sizeof req, 0) > 0) {
                }
            } else if (target == "/paced") {
                // 32 MiB/s in 64 KiB steps: fast, but slow enough for the writer.
                auto start = Clock::now();
                std::size_t sent = 0;
                for (std::size_t at = 0; sent < total / 4;) {
                    std::size_t n = std::min<std::size_t>(65536, wire.size() - at);
                    if (!sendAll(fd, wire.data() + at, n)) break;
                    sent += n;
                    at = (at + n) % wire.size();
                    std::this_thread::sleep_until(start + std::chrono::microseconds(sent / 32));
                }
            } else {
                std::size_t perWire = wire.size() / (kMetaInt + 1) * kMetaInt;
                for (std::size_t sent = 0; sent < total; sent += perWire)
                    if (!sendAll(fd, wire.data(), wire.size())) break;
            }
            ::close(fd);
        }).detach();
    }
}

std::string get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// MiB/s of one whole relayed answer, header and chunk framing included.
double throughput(int port, const std::string& target) {
    static std::vector<char> buf(1 << 20);
    int fd = connectLoopback(port);
    auto t0 = Clock::now();
    std::string req = get(target);
    sendAll(fd, req.data(), req.size());
    std::size_t total = 0;
    for (;;) {
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        total += std::size_t(n);
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(fd);
    return double(total) / (1024.0 * 1024.0) / s;
}

// Microseconds from sending the request to holding the first audio bytes.
double firstByte(int port, const std::string& target) {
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
        auto line = got.find("\r\n", e + 4);  // the first chunk's size line
        if (line != std::string::npos && got.size() > line + 2) break;
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    ::close(fd);
    return us;
}

// CPU seconds of this process (relay, capture writer and the reading client;
// the station runs in its own), which a busy machine disturbs less than the
// wall clock.
double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::size_t(std::atol(argv[1])) : 256;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 200;

    int stationPort = 0;
    int stationFd = listenLoopback(stationPort);
    pid_t station = ::fork();
    if (station == 0) stationProcess(stationFd, mib << 20);
    ::close(stationFd);

    using namespace tw;
    char folderName[] = "/tmp/tw-capture-bench-XXXXXX";
    if (!::mkdtemp(folderName)) fail("mkdtemp");
    std::filesystem::path folder = std::filesystem::path(folderName) / "capture";
    net::MediaOptions options;
    options.allow = [](const net::IpBytes& ip) { return ip.size() == 4 && ip[0] == 127; };
    auto media = net::makeMediaClient(options);
    player::NowPlaying nowPlaying;
    auto captures = std::make_unique<player::capture::Store>(folder);
    http::Router router;
    router.add("/stream", player::streamRoute(*media, nowPlaying, captures.get()));
    http::Server server(
        [&router](http::ResponseWriter& w, http::Request& r) { router.serve(w, r); });
    if (!server.listen("127.0.0.1", 0)) fail("server listen");
    server.start();
    int relayPort = server.port();
    std::string base = "http://127.0.0.1:" + std::to_string(stationPort);
    int next = 0;
    std::string lastId;
    auto relayed = [&](const std::string& path, bool capture) {
        lastId = "bench-" + std::to_string(++next);
        return "/stream?id=" + lastId + "&url=" + queryEscape(base + path) +
               (capture ? "" : "&capture=0");
    };

    // Capture on and off take turns, so that both meet the same machine state.
    std::printf(
        "throughput over %zu MiB, icy-metaint %zu, a new title every %zu bytes (best of 5)\n", mib,
        kMetaInt, kMetaInt * kBlocksPerSong);
    double on = 0, off = 0, onCpu = 1e9, offCpu = 1e9;
    int highest = 0;
    for (int i = 0; i < 5; ++i) {
        double c0 = cpuSeconds();
        off = std::max(off, throughput(relayPort, relayed("/icy", false)));
        double c1 = cpuSeconds();
        on = std::max(on, throughput(relayPort, relayed("/icy", true)));
        captures->drain();
        double c2 = cpuSeconds();
        offCpu = std::min(offCpu, c1 - c0);
        onCpu = std::min(onCpu, c2 - c1);
        auto tracks = captures->list(lastId);
        if (tracks && !tracks->empty()) highest = std::max(highest, tracks->back().number);
    }
    std::size_t songs = (mib << 20) / (kMetaInt * kBlocksPerSong);
    std::printf("  capture off %6.0f MiB/s  capture on %6.0f MiB/s  = %5.1f %%\n", off, on,
                100 * on / off);
    std::printf("  cpu per MiB: off %.0f us, on %.0f us (least of 5) = %5.1f %%\n",
                1e6 * offCpu / double(mib), 1e6 * onCpu / double(mib), 100 * onCpu / offCpu);
    std::printf("  capture kept up to song %d of ~%zu in its best run%s\n", highest, songs,
                highest + 2 >= int(songs) ? "" : " (the writer fell behind and capture stopped)");

    // At a rate the writer keeps up with, the whole cost of capture shows.
    double pacedOn = 1e9, pacedOff = 1e9;
    int pacedSongs = 0;
    for (int i = 0; i < 3; ++i) {
        double c0 = cpuSeconds();
        (void)throughput(relayPort, relayed("/paced", false));
        double c1 = cpuSeconds();
        (void)throughput(relayPort, relayed("/paced", true));
        captures->drain();
        double c2 = cpuSeconds();
        pacedOff = std::min(pacedOff, c1 - c0);
        pacedOn = std::min(pacedOn, c2 - c1);
        auto tracks = captures->list(lastId);
        if (tracks && !tracks->empty()) pacedSongs = std::max(pacedSongs, tracks->back().number);
    }
    double pacedMib = double(mib) / 4;
    std::printf(
        "paced at 32 MiB/s over %.0f MiB: cpu per MiB off %.0f us, on %.0f us = %5.1f %%; "
        "capture kept up to song %d of ~%zu\n",
        pacedMib, 1e6 * pacedOff / pacedMib, 1e6 * pacedOn / pacedMib, 100 * pacedOn / pacedOff,
        pacedSongs, songs / 4);

    std::vector<double> offUs, onUs;
    for (int i = 0; i < rounds; ++i) {
        offUs.push_back(firstByte(relayPort, relayed("/hold", false)));
        onUs.push_back(firstByte(relayPort, relayed("/hold", true)));
    }
    double a = median(offUs), b = median(onUs);
    std::printf("first audio byte (median of %d): capture off %.0f us, on %.0f us, %+.0f us\n",
                rounds, a, b, b - a);
    std::printf("goals: throughput within 10 %% %s, first byte within 100 us %s\n",
                on >= 0.9 * off ? "met" : "NOT met", b - a <= 100 ? "met" : "NOT met");

    server.close();
    captures.reset();
    std::filesystem::remove_all(folderName);
    ::kill(station, SIGKILL);
    ::waitpid(station, nullptr, 0);
    return 0;
}
