/*
 * Sends requests through curl and follows redirects itself, one Transfer per hop, so that each
 * target is validated and checked against the policy before it is requested. The final Transfer
 * moves into a CurlResponse, whose body is read through a GunzipReader when it is gzip coded. Both
 * factories build the same client and differ only in configuration: the media one is given resolve
 * and allow hooks, the directory one the environment's proxies.
 */
#include <cstdlib>

#include "net/client.hpp"
#include "net/curl/global.hpp"
#include "net/gunzip.hpp"
#include "net/idle_pool.hpp"
#include "net/redirects.hpp"
#include "net/transfer.hpp"

namespace tw::net {

namespace {

class CurlResponse : public Response, public ByteReader {
  public:
    CurlResponse(std::unique_ptr<Transfer> t, std::string url) : transfer_(std::move(t)) {
        status = transfer_->status();
        headers = std::move(transfer_->headers());
        finalUrl = std::move(url);
        // The reader keeps a reference to this object and pulls the coded bytes through read(),
        // while body() hands out the decoded side.
        if (transfer_->gzipBody()) gunzip_ = std::make_unique<GunzipReader>(*this);
    }
    ByteReader& body() override {
        if (gunzip_) return *gunzip_;
        return *this;
    }
    Result<std::size_t> read(std::span<char> buf) override {
        if (buf.empty()) return std::size_t{0};
        return transfer_->read(buf);
    }
    // Passes the bytes on as the transfer gives them; body() leads here only when they are not
    // gzip coded.
    Error writeTo(ByteWriter& dst, std::size_t) override { return transfer_->writeTo(dst); }

  private:
    std::unique_ptr<Transfer> transfer_;
    std::unique_ptr<GunzipReader> gunzip_;  // reads the coded body through this
};

class CurlClient : public Client {
  public:
    CurlClient(TransportConfig cfg, PoolLimits limits, RedirectPolicy redirects,
               std::chrono::milliseconds overall)
        : cfg_(std::move(cfg)),
          pool_(limits),
          redirects_(std::move(redirects)),
          overall_(overall) {}

    Result<ResponsePtr> send(const Context& ctx, const OutRequest& req) override {
        std::optional<SteadyTime> deadline;
        // Set once before the loop, so all hops share one deadline and a redirect does not restart
        // the clock.
        if (overall_.count() > 0) deadline = std::chrono::steady_clock::now() + overall_;
        OutRequest cur = req;
        std::size_t sent = 0;
        for (;;) {
            auto url = validURL(cur.url);
            if (!url) return url.error();
            auto t = std::make_unique<Transfer>(cfg_, pool_, ctx);
            if (auto st = t->open(cur, *url, deadline); !st) return st.error();
            ++sent;
            auto location = t->headers().get("Location");
            // A redirect status without Location cannot be followed and is handed to the caller as
            // the answer.
            if (!isRedirect(t->status()) || !location) {
                return ResponsePtr(std::make_unique<CurlResponse>(std::move(t), cur.url));
            }
            auto next = resolveLocation(cur.url, *location);
            if (!next) return next.error();
            // sent is 1 at the first redirect: it counts requests made, not redirects followed.
            if (auto st = checkRedirect(redirects_, sent, *next); !st) return st.error();
            // Read before the reset below, which destroys the transfer.
            int code = t->status();
            t.reset();  // closes the redirect answer
            cur = nextRequest(cur, code, std::move(*next));
        }
    }

  private:
    TransportConfig cfg_;
    IdlePool pool_;
    RedirectPolicy redirects_;
    std::chrono::milliseconds overall_;
};

}  // namespace

std::unique_ptr<Client> makeMediaClient(const MediaOptions& opts) {
    TransportConfig cfg;
    cfg.safeDial = true;
    cfg.dialer.resolve = opts.resolve;
    cfg.dialer.allow = opts.allow;
    cfg.dialer.connectTimeout = opts.connectTimeout;
    cfg.dialer.keepAlive = std::chrono::seconds(30);
    cfg.tlsTimeout = opts.tlsTimeout;
    cfg.headerTimeout = opts.headerTimeout;
    cfg.httpVersion = CURL_HTTP_VERSION_1_1;
    cfg.maxIdleSeconds = 45;
    // A relayed stream is written on in curl's pieces: larger pieces halve
    // the writes to the browser, and this is the one buffer a stream holds.
    cfg.receiveBuffer = 32 * 1024;
    // The idle time repeats maxIdleSeconds above; a change to one needs the other.
    PoolLimits limits{24, 4, std::chrono::seconds(45)};
    RedirectPolicy redirects{8, "Too many redirects", true};
    // Zero means no overall deadline, so a long stream is not cut off by one.
    return std::make_unique<CurlClient>(std::move(cfg), limits, std::move(redirects),
                                        std::chrono::milliseconds(0));
}

std::unique_ptr<Client> makeDirectoryClient(const DirectoryOptions& opts) {
    TransportConfig cfg;
    cfg.safeDial = false;
    // HTTP/2 where curl has it; asking a build without it fails the option.
    cfg.httpVersion = curl::supportsHttp2() ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1;
    cfg.proxy = proxyFromEnv([](const char* name) { return std::getenv(name); });
    cfg.maxIdleSeconds = 90;
    PoolLimits limits{100, 2, std::chrono::seconds(90)};
    RedirectPolicy redirects{10, "stopped after 10 redirects", false};
    return std::make_unique<CurlClient>(std::move(cfg), limits, std::move(redirects), opts.timeout);
}

}  // namespace tw::net
