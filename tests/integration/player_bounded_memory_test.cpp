// The player as a process of its own (the test harness) against stations
// and mirrors that send far more than they should: its memory stays bounded
// whatever the upstream sends, and a slow or pausing listener still gets
// every byte in order.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/http_client.hpp"
#include "support/loopback_server.hpp"
#include "support/sanitizer.hpp"
#include "support/temp_dir.hpp"
#include "util/query.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kHarness = fs::path(TW_BINARY_DIR) / "tests/tidewhistle-harness";

// gzip of `size` zero bytes: a small body that inflates to a large one.
std::string gzipBomb(std::size_t size) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string zeros(1 << 20, '\0'), out;
    char buf[1 << 16];
    for (std::size_t fed = 0; fed < size; fed += zeros.size()) {
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(zeros.size());
        int flush = fed + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// Byte i of an endless stream, so that any loss, repeat or reordering shows.
char patternByte(std::uint64_t i) {
    return char((i * 2654435761u) >> 13);
}

// A station that writes its pattern as fast as the connection takes it, from
// byte 0, until the listener goes away or `total` bytes are out.
void fastStation(Conn& c, std::uint64_t total) {
    if (!c.write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n\r\n"))
        return;
    std::string chunk(64 * 1024, '\0');
    for (std::uint64_t sent = 0; sent < total; sent += chunk.size()) {
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = patternByte(sent + i);
        if (!c.write(chunk)) return;
    }
}

// Body bytes of a chunked answer, from its raw bytes as they arrive.
class Dechunk {
  public:
    std::string feed(const std::string& raw) {
        in_ += raw;
        std::string out;
        for (;;) {
            if (left_ == 0) {
                auto eol = in_.find("\r\n", pos_);
                if (eol == std::string::npos) break;
                std::string line = in_.substr(pos_, eol - pos_);
                pos_ = eol + 2;
                if (line.empty()) continue;  // the CRLF after a chunk
                left_ = std::stoull(line, nullptr, 16);
                if (left_ == 0) ended = true;
                continue;
            }
            std::size_t n = std::min<std::size_t>(left_, in_.size() - pos_);
            if (n == 0) break;
            out.append(in_, pos_, n);
            pos_ += n;
            left_ -= n;
        }
        in_.erase(0, pos_);
        pos_ = 0;
        return out;
    }
    bool ended = false;

  private:
    std::string in_;
    std::size_t pos_ = 0;
    std::uint64_t left_ = 0;
};

// The harness process with its own data directory, and a way to reach it.
class Player {
  public:
    explicit Player(const std::vector<std::string>& mirrors = {}) {
        std::vector<std::string> args{"--page-file", (dir_.path() / "page").string(),
                                      "--idle-limit-ms", "600000"};
        for (const auto& m : mirrors) {
            args.push_back("--mirror");
            args.push_back(m);
        }
        auto env = baseEnv("/usr/bin:/bin");
        env.push_back("TIDEWHISTLE_DATA=" + (dir_.path() / "data").string());
        child_ = std::make_unique<ChildProcess>(kHarness, args, env, dir_.path() / "stderr");
        for (int i = 0; i < 500 && !fs::exists(dir_.path() / "page"); ++i)
            std::this_thread::sleep_for(10ms);
        std::string page;
        std::ifstream(dir_.path() / "page") >> page;
        // http://127.0.0.1:PORT/TOKEN/
        auto hostEnd = page.find('/', 7);
        host_ = page.substr(7, hostEnd - 7);
        port_ = std::stoi(host_.substr(host_.find(':') + 1));
        prefix_ = page.substr(hostEnd);
    }

    int port() const { return port_; }
    std::string request(const std::string& route) const {
        return "GET " + prefix_ + route + " HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n";
    }
    HttpResponse get(const std::string& route) const {
        return httpRequest(port_, "GET", prefix_ + route, host_);
    }
    // Asks for the station through /stream on c; the answer's status.
    int listen(HttpConnection& c, const std::string& id, const std::string& url) const {
        if (!c.send(request("stream?id=" + id + "&url=" + queryEscape(url)))) return 0;
        return c.readHeader().status;
    }
    // Peak and current resident memory, in KiB.
    long status(const std::string& key) const {
        std::ifstream in("/proc/" + std::to_string(child_->pid()) + "/status");
        std::string k;
        while (in >> k) {
            if (k == key + ":") {
                long kb = 0;
                in >> kb;
                return kb;
            }
            in.ignore(1 << 16, '\n');
        }
        return -1;
    }

  private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> child_;
    std::string host_, prefix_;
    int port_ = 0;
};

// Under AddressSanitizer the player's memory is the sanitizer's as much as
// ours (shadow memory, quarantined blocks), so the figures are only judged in
// normal builds; every other check still runs.
#if defined(TW_ADDRESS_SANITIZER)
constexpr bool kMemoryJudged = false;
#else
constexpr bool kMemoryJudged = true;
#endif

TEST(PlayerBoundedMemory, AGzipBombThroughEveryOutboundRoute) {
    const std::string bomb = gzipBomb(std::size_t(256) << 20);
    auto answer = [&](const std::string& type) {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
               "\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) +
               "\r\nConnection: close\r\n\r\n" + bomb;
    };
    LoopbackServer upstream([&](Conn& c) {
        std::string target = requestTarget(c.readHeader());
        if (target == "/logo.png") c.write(answer("image/png"));
        if (target == "/list.m3u8") c.write(answer("application/vnd.apple.mpegurl"));
        if (target == "/live") c.write(answer("audio/mpeg"));
        if (target.rfind("/json/", 0) == 0) c.write(answer("application/json"));
    });
    Player player({upstream.base()});
    long before = player.status("VmHWM");
    ASSERT_GT(before, 0);

    struct Case {
        std::string route;
        int status;
    } cases[] = {
        {"image?url=" + queryEscape(upstream.base() + "/logo.png"), 404},
        {"hls?url=" + queryEscape(upstream.base() + "/list.m3u8"), 502},
        {"stations", 503},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        EXPECT_EQ(player.get(c.route).status, c.status);
    }
    // The stream is relayed decoded; the listener takes 32 MiB of it and leaves.
    HttpConnection listener(player.port());
    EXPECT_EQ(player.listen(listener, "bomb", upstream.base() + "/live"), 200);
    std::size_t got = 0;
    bool zeros = true;
    Dechunk body;
    while (got < (std::size_t(32) << 20)) {
        std::string raw = listener.readSome();
        if (raw.empty()) break;
        std::string part = body.feed(raw);
        zeros = zeros && part.find_first_not_of('\0') == std::string::npos;
        got += part.size();
    }
    EXPECT_GE(got, std::size_t(32) << 20);
    EXPECT_TRUE(zeros);
    listener.close();

    long peak = player.status("VmHWM");
    if (kMemoryJudged) {
        EXPECT_LT(peak, 64 * 1024) << "peak " << peak << " KiB, " << before << " KiB at start";
    }
}

TEST(PlayerBoundedMemory, SlowListenersOfAFastStationCostLittleEach) {
    constexpr int kListeners = 100;
    rlimit files{4096, 4096};
    ::setrlimit(RLIMIT_NOFILE, &files);
    LoopbackServer station([](Conn& c) {
        c.readHeader();
        fastStation(c, std::uint64_t(1) << 40);
    });
    Player player;
    const std::string url = station.base() + "/live";
    // Warm up: one stream opened and closed, so that start-up costs are paid.
    {
        HttpConnection warm(player.port());
        EXPECT_EQ(player.listen(warm, "fast", url), 200);
        warm.readSome();
    }
    std::this_thread::sleep_for(300ms);
    long before = player.status("VmRSS");

    // Each listener has read its header and a first piece, then reads no more:
    // the station keeps sending as fast as it can.
    std::vector<std::unique_ptr<HttpConnection>> listeners;
    for (int i = 0; i < kListeners; ++i) {
        auto l = std::make_unique<HttpConnection>(player.port());
        ASSERT_EQ(player.listen(*l, "fast", url), 200) << i;
        ASSERT_FALSE(l->readSome().empty()) << i;
        listeners.push_back(std::move(l));
    }
    // Time for every relay to fill what it may hold.
    std::this_thread::sleep_for(1500ms);
    long after = player.status("VmRSS");
    // Unbounded, this was megabytes per listener. What a stream holds now:
    // curl's 32 KiB receive buffer, whose pieces are written straight to the
    // listener, the transfer's own multi and easy handles, and the connection
    // thread's stack (about 80 KiB in all).
    double perListener = double(after - before) / kListeners;
    if (kMemoryJudged) {
        EXPECT_LT(perListener, 100.0)
            << before << " KiB before, " << after << " KiB with " << kListeners << " listeners";
    }
}

TEST(PlayerBoundedMemory, AListenerThatPausesGetsEveryByteInOrder) {
    // More than the memory bound, so that holding what arrives during the
    // pause would show.
    constexpr std::uint64_t kTotal = std::uint64_t(96) << 20;
    LoopbackServer station([&](Conn& c) {
        c.readHeader();
        fastStation(c, kTotal);
    });
    Player player;
    HttpConnection listener(player.port());
    ASSERT_EQ(player.listen(listener, "pause", station.base() + "/live"), 200);

    std::uint64_t at = 0;
    bool inOrder = true;
    Dechunk body;
    auto take = [&](std::uint64_t until) {
        while (at < until && !body.ended) {
            std::string raw = listener.readSome();
            if (raw.empty()) return;
            for (char b : body.feed(raw)) inOrder = inOrder && b == patternByte(at++);
        }
    };
    take(std::uint64_t(4) << 20);
    // Stops reading for half a minute while the station could send much more.
    std::this_thread::sleep_for(30s);
    take(kTotal);
    EXPECT_EQ(at, kTotal);
    EXPECT_TRUE(inOrder);
    if (kMemoryJudged) {
        EXPECT_LT(player.status("VmHWM"), 64 * 1024);
    }
}

}  // namespace
}  // namespace tw::test
