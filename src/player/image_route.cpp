#include "player/image_route.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include "core/io.hpp"
#include "player/data_dir.hpp"
#include "util/hash.hpp"
#include "util/sniff.hpp"

namespace tw::player {

namespace {

// A context that is cancelled with its parent or when the time runs out,
// and on every exit path once this object goes away.
class Deadline {
  public:
    Deadline(const Context& parent, std::chrono::milliseconds limit)
        : ctx_(parent.child()), timer_([this, limit] {
              if (!ctx_.waitFor(limit)) ctx_.cancel();
          }) {}
    ~Deadline() {
        ctx_.cancel();
        timer_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    const Context& context() const { return ctx_; }

  private:
    Context ctx_;
    std::thread timer_;
};

std::optional<std::string> readFresh(const std::filesystem::path& file) {
    std::error_code ec;
    auto modified = std::filesystem::last_write_time(file, ec);
    if (ec) return std::nullopt;
    if (std::filesystem::file_time_type::clock::now() - modified >= kImageFreshness) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) return std::nullopt;
    return std::move(bytes).str();
}

void serveImage(http::ResponseWriter& w, const std::string& type, const std::string& bytes) {
    w.header().set("Content-Type", type);
    w.header().set("Cache-Control", "private, max-age=86400");
    w.header().set("Content-Length", std::to_string(bytes.size()));
    w.writeHeader(200);
    (void)w.write(bytes);
    (void)w.flush();
}

void notFound(http::ResponseWriter& w) {
    http::plainError(w, 404, "404 page not found");
}

// Clean-ups run in this order: upstream body, time limit, then (in the
// caller) the slot.
void fetchAndAnswer(http::ResponseWriter& w, http::Request& r, net::Client& media,
                    const ImageOptions& options, const std::string& url,
                    const std::filesystem::path& file) {
    Deadline deadline(r.context, options.fetchTimeout);
    auto fetched = net::get(deadline.context(), media, url);
    if (!fetched) return notFound(w);
    net::ResponsePtr upstream = std::move(*fetched);
    auto read = limited(upstream->body(), kMaxImageBytes);
    std::string type = sniffImageType(read.bytes);
    if (read.error || upstream->status != 200 || type.empty()) return notFound(w);
    (void)writeCacheFile(file, read.bytes);  // an unwritable cache only costs refetches
    serveImage(w, type, read.bytes);
}

}  // namespace

void imageProxy(http::ResponseWriter& w, http::Request& r, net::Client& media, ImageSlots& slots,
                const ImageOptions& options) {
    std::string url = r.query("url");
    if (!net::validURL(url)) return notFound(w);
    std::filesystem::path file = options.cacheDir / hash(url);

    if (auto cached = readFresh(file)) {
        // Only images are ever stored; a file that no longer sniffs as one is
        // fetched again rather than served under some other type.
        if (std::string type = sniffImageType(*cached); !type.empty()) {
            return serveImage(w, type, *cached);
        }
    }

    auto slot = slots.acquire(r.context);
    if (!slot) return;  // the browser left while waiting: no answer at all
    fetchAndAnswer(w, r, media, options, url, file);
    // The slot goes last, once the answer is on its way to the browser.
    (void)w.flush();
}

http::Handler imageRoute(net::Client& media, ImageSlots& slots, ImageOptions options) {
    return
        [&media, &slots, options = std::move(options)](http::ResponseWriter& w, http::Request& r) {
            imageProxy(w, r, media, slots, options);
        };
}

}  // namespace tw::player
