// The player as a process of its own (the test harness) against stations
// and mirrors that send far more than they should: its memory stays bounded
// whatever the upstream sends, and a slow or pausing listener still gets
// every byte in order.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/eventually.hpp"
#include "support/harness_process.hpp"
#include "support/http_client.hpp"
#include "support/loopback_server.hpp"
#include "support/sanitizer.hpp"
#include "util/query.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;

// gzip of `size` zero bytes (whole MiB): a small body that inflates to a
// large one. Deflating hundreds of MiB would cost seconds, so one MiB is
// deflated once into raw blocks that end on a full flush (they refer to
// nothing before them) and repeated; a last empty block and the trailer
// (CRC-32 and length of the whole) close the member.
std::string gzipBomb(std::size_t size) {
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const std::string zeros(kPiece, '\0');
    auto deflateRaw = [](const std::string& in, int flush) {
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
        std::string out(deflateBound(&z, uLong(in.size())) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const int rc = deflate(&z, flush);
        EXPECT_TRUE(rc == (flush == Z_FINISH ? Z_STREAM_END : Z_OK) && z.avail_in == 0 &&
                    z.avail_out > 0);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    };
    const std::string piece = deflateRaw(zeros, Z_FULL_FLUSH);
    // Magic, deflate, no flags, no time, no extra flags, unknown system.
    std::string out("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
    const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(kPiece));
    uLong crc = crc32(0, nullptr, 0);
    for (std::size_t n = 0; n < size / kPiece; ++n) {
        out += piece;
        crc = crc32_combine(crc, pieceCrc, z_off_t(kPiece));
    }
    out += deflateRaw("", Z_FINISH);
    for (std::uint32_t v : {std::uint32_t(crc), std::uint32_t(size)})
        for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// What a gzip member inflates to; "" when it is not one, whole and alone.
std::string gunzip(const std::string& gz) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return "";
    std::string out, buf(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = uInt(gz.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf.data());
        z.avail_out = uInt(buf.size());
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, 0, buf.size() - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && z.avail_in == 0 ? out : "";
}

// Byte i of an endless stream, so that any loss, repeat or reordering shows:
// char((i * 2654435761) >> 13), which depends on the low 21 bits of i only.
// One period is computed once; the station and the listener read slices of it
// rather than working out every byte of hundreds of MiB.
constexpr std::size_t kPatternPeriod = std::size_t(1) << 21;
const std::string& patternPeriod() {
    static const std::string period = [] {
        std::string p(kPatternPeriod, '\0');
        for (std::uint64_t i = 0; i < kPatternPeriod; ++i) p[i] = char((i * 2654435761u) >> 13);
        return p;
    }();
    return period;
}

// Whether bytes are the stream's from byte `at` on.
bool isPatternAt(std::string_view bytes, std::uint64_t at) {
    const std::string_view period = patternPeriod();
    while (!bytes.empty()) {
        const std::size_t off = std::size_t(at % kPatternPeriod);
        const std::size_t n = std::min(bytes.size(), kPatternPeriod - off);
        if (bytes.substr(0, n) != period.substr(off, n)) return false;
        bytes.remove_prefix(n);
        at += n;
    }
    return true;
}

// True when the peer of fd has stopped taking bytes: some wait to go, and
// the kernel has found the peer's window closed long enough to probe it
// (TCP's persist state, whose probes back off while the window stays shut).
// A window that closes for a moment while the peer catches up does not
// count: only a player that holds nothing stops reading.
bool peerStoppedReading(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0) return false;
    bool shut = len < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd ||
                info.tcpi_snd_wnd == 0;  // kernels before 6.2 do not tell
    return shut && (info.tcpi_probes > 0 || info.tcpi_backoff > 0);
}

// What the station's connections have sent, while they are open.
class StationLog {
  public:
    struct Line {
        std::mutex mu;
        int fd = -1;
        bool open = true;
        std::uint64_t sent = 0;
    };

    std::shared_ptr<Line> add(int fd) {
        auto line = std::make_shared<Line>();
        line->fd = fd;
        std::lock_guard lock(mu_);
        lines_.push_back(line);
        return line;
    }
    // Connections that have sent at least `enough` (all a test's station
    // has), or that are open and whose player has stopped taking bytes.
    int stopped(std::uint64_t enough) {
        std::lock_guard lock(mu_);
        int n = 0;
        for (const auto& l : lines_) {
            std::lock_guard hold(l->mu);  // the fd stays open while held
            if (l->sent >= enough || (l->open && peerStoppedReading(l->fd))) ++n;
        }
        return n;
    }
    // The most any connection has sent.
    std::uint64_t mostSent() {
        std::lock_guard lock(mu_);
        std::uint64_t most = 0;
        for (const auto& l : lines_) {
            std::lock_guard hold(l->mu);
            most = std::max(most, l->sent);
        }
        return most;
    }
    int open() {
        std::lock_guard lock(mu_);
        int n = 0;
        for (const auto& l : lines_) {
            std::lock_guard hold(l->mu);
            n += l->open;
        }
        return n;
    }

  private:
    std::mutex mu_;
    std::vector<std::shared_ptr<Line>> lines_;
};

// A station that writes its pattern as fast as the connection takes it, from
// byte 0, until the listener goes away or `total` bytes are out.
void fastStation(Conn& c, std::uint64_t total, StationLog& log) {
    auto line = log.add(c.fd());
    auto sent = [&](std::uint64_t n) {
        std::lock_guard lock(line->mu);
        line->sent = n;
    };
    if (c.write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n\r\n")) {
        constexpr std::size_t kChunk = 64 * 1024;  // a divisor of the period
        std::string chunk;
        for (std::uint64_t at = 0; at < total; at += kChunk) {
            chunk.assign(patternPeriod(), std::size_t(at % kPatternPeriod), kChunk);
            if (!c.write(chunk)) break;
            sent(at + chunk.size());
        }
    }
    std::lock_guard lock(line->mu);
    line->open = false;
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

// The harness with the given mirrors of the station directory.
HarnessOptions withMirrors(const std::vector<std::string>& mirrors) {
    HarnessOptions o;
    for (const auto& m : mirrors) {
        o.args.push_back("--mirror");
        o.args.push_back(m);
    }
    return o;
}

// Asks the player for the station through /stream on c; the answer's status.
int listenTo(const HarnessProcess& player, HttpConnection& c, const std::string& id,
             const std::string& url) {
    if (!c.send(player.request("GET", "stream?id=" + id + "&url=" + queryEscape(url)))) return 0;
    return c.readHeader().status;
}

// Under AddressSanitizer the player's memory is the sanitizer's as much as
// ours (shadow memory, quarantined blocks), so the figures are only judged in
// normal builds; every other check still runs.
#if defined(TW_ADDRESS_SANITIZER)
constexpr bool kMemoryJudged = false;
#else
constexpr bool kMemoryJudged = true;
#endif

// The bounds: at least three times what the bounded player measures, well
// below what the fault each test names costs. The tight goals are
// bench_media_stream_bench's.
constexpr long kBombPeakKiB = 128 * 1024;  // measured about 34 MiB
constexpr double kPerListenerKiB = 512;    // measured 80 to 112 KiB
constexpr long kPausePeakKiB = 64 * 1024;  // measured about 14 MiB

// Inflating the bomb whole costs its 256 MiB and more.
TEST(PlayerBoundedMemory, AGzipBombThroughEveryOutboundRoute) {
    // The bomb is built as its small brother is, which inflates to its zeros.
    ASSERT_EQ(gunzip(gzipBomb(std::size_t(3) << 20)), std::string(std::size_t(3) << 20, '\0'));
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
    HarnessProcess player(withMirrors({upstream.base()}));
    long before = player.statusKiB("VmHWM");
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
        EXPECT_EQ(player.call("GET", c.route).status, c.status);
    }
    // The stream is relayed decoded; the listener takes 32 MiB of it and leaves.
    HttpConnection listener(player.port());
    EXPECT_EQ(listenTo(player, listener, "bomb", upstream.base() + "/live"), 200);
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

    long peak = player.statusKiB("VmHWM");
    ::testing::Test::RecordProperty("peak_kib", std::to_string(peak));
    if (kMemoryJudged) {
        EXPECT_LT(peak, kBombPeakKiB) << "peak " << peak << " KiB, " << before << " KiB at start";
    }
}

// A relay that holds what its listener does not take costs megabytes per
// listener here (it takes at least kEnough from the station); the bounded
// one about 100 KiB (curl's receive buffer, the transfer's handles, the
// connection thread's stack).
TEST(PlayerBoundedMemory, SlowListenersOfAFastStationCostLittleEach) {
    constexpr int kListeners = 100;
    // All each station stream has: far more than a bounded relay lets
    // through before its listener reads again.
    constexpr std::uint64_t kEnough = std::uint64_t(8) << 20;
    rlimit files{4096, 4096};
    ::setrlimit(RLIMIT_NOFILE, &files);
    StationLog log;
    LoopbackServer station([&](Conn& c) {
        c.readHeader();
        fastStation(c, kEnough, log);
    });
    HarnessProcess player;
    const std::string url = station.base() + "/live";
    // Warm up: one stream opened and closed, so that start-up costs are paid.
    {
        HttpConnection warm(player.port());
        EXPECT_EQ(listenTo(player, warm, "fast", url), 200);
        warm.readSome();
    }
    ASSERT_TRUE(eventually([&] { return log.open() == 0; })) << "the warm-up stream never ended";
    long before = player.statusKiB("VmRSS");

    // Each listener has read its header and a first piece, then reads no more.
    std::vector<std::unique_ptr<HttpConnection>> listeners;
    for (int i = 0; i < kListeners; ++i) {
        auto l = std::make_unique<HttpConnection>(player.port());
        ASSERT_EQ(listenTo(player, *l, "fast", url), 200) << i;
        ASSERT_FALSE(l->readSome().empty()) << i;
        listeners.push_back(std::move(l));
    }
    // Every relay has filled what it may hold once the station can send no
    // more on any stream (or has sent all it has).
    ASSERT_TRUE(eventually([&] { return log.stopped(kEnough) >= kListeners; }, 120s))
        << log.stopped(kEnough) << " of " << kListeners << " streams stopped";
    long after = player.statusKiB("VmRSS");
    ::testing::Test::RecordProperty("most_sent_kib", std::to_string(log.mostSent() >> 10));
    double perListener = double(after - before) / kListeners;
    ::testing::Test::RecordProperty("per_listener_kib", std::to_string(perListener));
    if (kMemoryJudged) {
        EXPECT_LT(perListener, kPerListenerKiB)
            << before << " KiB before, " << after << " KiB with " << kListeners << " listeners";
    }
}

// A relay that holds what arrives during the pause peaks above the 96 MiB the
// station sends; the bounded one stays near its start-up size.
TEST(PlayerBoundedMemory, AListenerThatPausesGetsEveryByteInOrder) {
    constexpr std::uint64_t kTotal = std::uint64_t(96) << 20;
    StationLog log;
    LoopbackServer station([&](Conn& c) {
        c.readHeader();
        fastStation(c, kTotal, log);
    });
    HarnessProcess player;
    HttpConnection listener(player.port());
    ASSERT_EQ(listenTo(player, listener, "pause", station.base() + "/live"), 200);

    std::uint64_t at = 0;
    bool inOrder = true;
    Dechunk body;
    auto take = [&](std::uint64_t until) {
        while (at < until && !body.ended) {
            std::string raw = listener.readSome();
            if (raw.empty()) return;
            const std::string part = body.feed(raw);
            inOrder = inOrder && isPatternAt(part, at);
            at += part.size();
        }
    };
    take(std::uint64_t(4) << 20);
    // Stops reading until the station can send no more, or has sent it all.
    ASSERT_TRUE(eventually([&] { return log.stopped(kTotal) == 1; }, 120s));
    ::testing::Test::RecordProperty("sent_at_pause_kib", std::to_string(log.mostSent() >> 10));
    take(kTotal);
    EXPECT_EQ(at, kTotal);
    EXPECT_TRUE(inOrder);
    long peak = player.statusKiB("VmHWM");
    ::testing::Test::RecordProperty("peak_kib", std::to_string(peak));
    if (kMemoryJudged) {
        EXPECT_LT(peak, kPausePeakKiB);
    }
}

}  // namespace
}  // namespace tw::test
