/*
 * Relays the stream address given in the query: checks it, fetches it through the media client and
 * peeks at the first bytes to choose between two answers. A playlist is read whole, up to a limit,
 * and rewritten against its final address; anything else is passed on in chunks. The read-ahead
 * buffer carries the peeked bytes into whichever path follows, so both must read through it and
 * not from the upstream body directly.
 */
#include "player/hls_route.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include <boost/url.hpp>

#include "core/io.hpp"
#include "core/strings.hpp"
#include "player/flush_writer.hpp"
#include "player/playlist.hpp"
#include "player/white_space.hpp"
#include "util/media_type.hpp"

namespace tw::player {

namespace {

constexpr std::string_view kSignature = "#EXTM3U";
constexpr std::size_t kReadAhead = 4096;
constexpr std::size_t kSegmentChunk = 32 * 1024;

// A read-ahead buffer over the upstream body, so the first bytes can be
// looked at without being consumed.
class ReadAhead : public ByteReader {
  public:
    explicit ReadAhead(ByteReader& src) : src_(src), buf_(kReadAhead) {}

    // Up to n bytes from the front, fewer when the body is shorter.
    std::string_view peek(std::size_t n) {
        // Capped at the buffer's size, since the loop below could never gather more than that.
        n = std::min(n, buf_.size());
        while (end_ - begin_ < n && !error_) {
            // Moves unread bytes to the front to make room behind them. With 6 bytes left at 4090
            // to 4096, a peek of 7 would otherwise read into an empty span.
            if (begin_ > 0) {
                std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
                end_ -= begin_;
                begin_ = 0;
            }
            auto got = src_.read(std::span<char>(buf_.data() + end_, buf_.size() - end_));
            if (!got)
                error_ = got.error();
            else
                end_ += *got;
        }
        return std::string_view(buf_.data() + begin_, std::min(n, end_ - begin_));
    }

    Result<std::size_t> read(std::span<char> out) override {
        if (begin_ == end_) {
            // An error met during a peek waits here until the buffered bytes are consumed, so a
            // body shorter than the peek still arrives in full. It is reported once, then cleared.
            if (error_) return *std::exchange(error_, std::nullopt);
            // Large reads bypass the buffer once it is drained.
            if (out.size() >= buf_.size()) return src_.read(out);
            auto got = src_.read(std::span<char>(buf_.data(), buf_.size()));
            if (!got) return got;
            begin_ = 0;
            end_ = *got;
        }
        // May return less than asked: with 1000 bytes buffered, a 32 KiB read gets those 1000 and
        // the next call goes to the source.
        std::size_t n = std::min(out.size(), end_ - begin_);
        std::memcpy(out.data(), buf_.data() + begin_, n);
        begin_ += n;
        return n;
    }

  private:
    // Borrowed, so the response that owns the body must outlive this object.
    ByteReader& src_;
    std::vector<char> buf_;
    std::size_t begin_ = 0, end_ = 0;
    std::optional<Error> error_;
};

std::optional<std::int64_t> declaredLength(const Headers& h) {
    auto v = h.get("Content-Length");
    if (!v) return std::nullopt;
    auto t = trimSpace(*v);
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n, 10);
    // The whole trimmed value must be a number: "12x" stops early, "-5" is negative and an
    // overflow sets ec. Each counts as no declared length.
    if (ec != std::errc{} || end != t.data() + t.size() || n < 0) return std::nullopt;
    return n;
}

void servePlaylist(http::ResponseWriter& w, ReadAhead& body, const std::string& finalUrl) {
    auto read = limited(body, kMaxPlaylistBytes);
    if (read.error) return http::plainError(w, 502, "Invalid playlist");
    // A byte-order mark is not white space, so it fails this check.
    if (!startsWith(trimUnicodeSpace(read.bytes), kSignature)) {
        return http::plainError(w, 502, "Invalid playlist");
    }
    // Relative addresses resolve against the final URL, which after a redirect can differ from the
    // requested one.
    auto rewritten = rewritePlaylist(read.bytes, finalUrl);
    if (!rewritten) return http::plainError(w, 415, "Unsupported playlist");
    w.header().set("Content-Type", "application/vnd.apple.mpegurl");
    w.header().set("Cache-Control", "no-store");
    w.writeHeader(200);
    (void)w.write(*rewritten);
}

void serveSegment(http::ResponseWriter& w, net::Response& upstream, ReadAhead& body) {
    std::string contentType = upstream.headers.value("Content-Type");
    std::string type = parseMediaType(contentType);
    bool media = startsWith(type, "audio/") || startsWith(type, "video/");
    // Any other type, such as text/html, is relabelled so the browser does not render the
    // upstream's bytes as a page from this server.
    w.header().set("Content-Type", media ? contentType : "application/octet-stream");
    w.header().set("Cache-Control", "no-store");
    if (auto range = upstream.headers.value("Content-Range"); !range.empty()) {
        w.header().set("Content-Range", range);
    }
    // Tested before the status goes out, while a 502 is still possible. Exactly 64 MiB passes; an
    // absent or unreadable length passes too and is left to the loop's limit.
    if (auto len = declaredLength(upstream.headers); len && *len > kMaxSegmentBytes) {
        return http::plainError(w, 502, "Segment too large");
    }
    w.writeHeader(upstream.status);

    // Streamed, never held whole; a longer body is cut at the limit.
    flushWriter sink{w};
    std::vector<char> buf(kSegmentChunk);
    std::int64_t left = kMaxSegmentBytes;
    while (left > 0) {
        // The last read shrinks to what the limit still allows: with 1000 bytes left, it asks for
        // 1000 and not 32 KiB.
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, buf.size()));
        auto n = body.read(std::span<char>(buf.data(), want));
        if (!n) break;
        // A failed write ends the relay, so no more is fetched for a browser that has gone.
        if (!sink.write(std::string_view(buf.data(), *n))) break;
        left -= static_cast<std::int64_t>(*n);
    }
    (void)w.flush();
}

}  // namespace

bool looksLikePlaylist(std::string_view firstBytes, std::string_view contentType,
                       std::string_view finalUrl) {
    // An exact match of all seven bytes; a shorter body or a leading blank falls through to the
    // type and the suffix.
    if (firstBytes == kSignature) return true;
    if (toLower(contentType).find("mpegurl") != std::string::npos) return true;
    // Escaped as for the fetch, so a space or non-ASCII byte does not hide the suffix.
    std::string wire = net::wireURL(finalUrl);
    auto u = boost::urls::parse_uri_reference(wire);
    // Only the path is tested, so "/live/a.M3U8?t=1" counts as a playlist.
    return u && endsWith(toLower(u->path()), ".m3u8");
}

void hlsProxy(http::ResponseWriter& w, http::Request& r, net::Client& media) {
    std::string url = r.query("url");
    auto valid = net::validURL(url);
    if (!valid) return http::plainError(w, 400, "Invalid stream");

    net::OutRequest out;
    out.url = valid->text;
    out.headers.set("User-Agent", net::kUserAgent);
    // Passed on so that the upstream can answer 206 with just the part asked for.
    if (auto range = r.headers.value("Range"); !range.empty()) out.headers.set("Range", range);
    auto sent = media.send(r.context, out);
    if (!sent) return http::plainError(w, 502, "Stream unavailable");
    net::ResponsePtr upstream = std::move(*sent);  // its body closes with it on every path
    if (upstream->status != 200 && upstream->status != 206) {
        return http::plainError(w, 502, "Stream unavailable");
    }

    ReadAhead body(upstream->body());
    std::string_view first = body.peek(kSignature.size());
    std::string finalUrl = upstream->finalUrl.empty() ? valid->text : upstream->finalUrl;
    if (looksLikePlaylist(first, upstream->headers.value("Content-Type"), finalUrl)) {
        return servePlaylist(w, body, finalUrl);
    }
    serveSegment(w, *upstream, body);
}

http::Handler hlsRoute(net::Client& media) {
    // The client is held by reference and must outlive the handler.
    return [&media](http::ResponseWriter& w, http::Request& r) { hlsProxy(w, r, media); };
}

}  // namespace tw::player
