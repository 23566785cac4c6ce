#include "player/stream_route.hpp"

#include <string>

#include "core/strings.hpp"
#include "platform/text_decode.hpp"
#include "player/capture/relay_tap.hpp"
#include "player/copy_icy.hpp"
#include "player/flush_writer.hpp"
#include "player/stream_format.hpp"

namespace tw::player {

namespace {

constexpr std::size_t kPlainChunk = 32 * 1024;

// Relays the body unchanged, each piece written and flushed as it arrives.
void relayPlain(ByteWriter& dst, ByteReader& src) {
    // Whatever ends the copy simply ends the response.
    (void)src.writeTo(dst, kPlainChunk);
}

// Why the station could not be had, for the page to say under its status:
// "certificate", "unreachable" or "status <code>".
constexpr std::string_view kProblemHeader = "X-Stream-Problem";

std::string problemOf(const Error& e) {
    if (toLower(e.text).find("certificate") != std::string::npos) return "certificate";
    return "unreachable";
}

}  // namespace

void streamV3(http::ResponseWriter& w, http::Request& r, net::Client& media, NowPlaying& store,
              capture::Store* captures) {
    std::string url = r.query("url");
    std::string id = r.query("id");
    if (!net::validURL(url)) return http::plainError(w, 400, "Invalid stream");

    // Only these headers go upstream; nothing of the browser's request.
    net::OutRequest out;
    out.url = url;
    out.headers.set("User-Agent", net::kUserAgent);
    out.headers.set("Icy-MetaData", "1");
    auto sent = media.send(r.context, out);
    if (!sent) {
        w.header().set(kProblemHeader, problemOf(sent.error()));
        return http::plainError(w, 502, "Stream unavailable");
    }
    net::ResponsePtr upstream = std::move(*sent);  // its body closes with it on every path

    if (upstream->status != 200 && upstream->status != 206) {
        w.header().set(kProblemHeader, "status " + std::to_string(upstream->status));
        return http::plainError(w, 502, "Stream unavailable");
    }
    std::string contentType = upstream->headers.value("Content-Type");
    if (contentType.empty()) contentType = "audio/mpeg";
    if (!acceptedStreamType(contentType)) {
        return http::plainError(w, 415, "Unsupported stream format");
    }

    w.header().set("Content-Type", contentType);
    w.header().set("Cache-Control", "no-store");
    w.writeHeader(200);
    if (!w.flush()) return;

    flushWriter sink{w};
    auto interval = parseMetaInt(trimSpace(upstream->headers.value("icy-metaint")));
    if (!interval || *interval <= 0) return relayPlain(sink, upstream->body());
    // The page names the station's title charset: enc always, guess for
    // titles that are not UTF-8. A label not offered is ignored.
    TitleCharset charset{platform::charsetNamed(r.query("enc")),
                         platform::charsetNamed(r.query("guess"))};
    auto recording = capture::startRecording(captures, r, id, contentType);
    capture::TeeWriter tee(sink, recording.get());
    // Whatever ends the copy simply ends the response.
    (void)copyICY(
        tee, upstream->body(), *interval,
        [&](const std::string& title) {
            store.setTrack(id, title);
            if (recording) recording->title(title);
        },
        charset);
}

http::Handler streamRoute(net::Client& media, NowPlaying& store, capture::Store* captures) {
    return [&media, &store, captures](http::ResponseWriter& w, http::Request& r) {
        streamV3(w, r, media, store, captures);
    };
}

}  // namespace tw::player
