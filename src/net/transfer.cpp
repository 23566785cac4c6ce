#include "net/transfer.hpp"

#include <algorithm>
#include <cstring>

#include "core/strings.hpp"

namespace tw::net {

namespace {

// Stands in for the resolved address of a name so that curl does no lookup
// of its own; the connection itself always comes from safeDial.
constexpr const char* kPinnedAddress = "192.0.2.1";

std::string defaultPort(const ParsedUrl& url) {
    if (!url.port.empty()) return url.port;
    return url.scheme == "https" ? "443" : "80";
}

}  // namespace

Transfer::Transfer(const TransportConfig& cfg, IdlePool& pool, const Context& ctx)
    : cfg_(cfg), pool_(pool), ctx_(ctx) {}

Transfer::~Transfer() {
    wakeOnCancel_ = {};
    if (!attached_) return;
    // A connection whose response was read to its end goes back to the pool;
    // removing an unfinished transfer closes its connection.
    curl_socket_t live = CURL_SOCKET_BAD;
    if (done_ && result_ == CURLE_OK) curl_easy_getinfo(easy_.get(), CURLINFO_ACTIVESOCKET, &live);
    curl_multi_remove_handle(multi_.get(), easy_.get());
    attached_ = false;
    easy_.reset();
    if (live != CURL_SOCKET_BAD) pool_.put(origin_, std::move(multi_));
}

void Transfer::abort() {
    wakeOnCancel_ = {};
    if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
    attached_ = false;
    easy_.reset();
    multi_.reset();
}

Status Transfer::configure(const OutRequest& req, const ParsedUrl& url) {
    CURL* h = easy_.get();
    std::string wire = wireURL(req.url);
    std::string port = defaultPort(url);
    https_ = url.scheme == "https";

    curl_easy_setopt(h, CURLOPT_URL, wire.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuf_);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, cfg_.httpVersion);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, cfg_.maxIdleSeconds);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);

    if (req.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (req.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }

    // The request's own fields as given; curl's default Accept is dropped.
    for (const auto& [name, value] : req.headers.fields()) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (!headerList_.append(line)) return Error{"out of memory"};
    }
    if (!req.headers.has("Accept") && !headerList_.append("Accept:")) return Error{"out of memory"};
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList_.get());

    askedGzip_ = !req.headers.has("Accept-Encoding") && !req.headers.has("Range");
    if (askedGzip_) {
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
    } else {
        curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }

    std::string proxy = cfg_.proxy ? proxyFor(*cfg_.proxy, url) : "";
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    origin_ = url.scheme + "://" + joinHostPort(toLower(url.host), port) + " " + proxy;

    if (cfg_.safeDial) {
        dialAddress_ = joinHostPort(url.host, port);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &Transfer::onSockopt);
        curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
        if (!parseIP(url.host)) {
            if (!resolveList_.append(url.host + ":" + port + ":" + kPinnedAddress))
                return Error{"out of memory"};
            curl_easy_setopt(h, CURLOPT_RESOLVE, resolveList_.get());
        }
        // Shoutcast servers answer with an "ICY 200 OK" status line.
        if (!aliasList_.append("ICY 200 OK")) return Error{"out of memory"};
        curl_easy_setopt(h, CURLOPT_HTTP200ALIASES, aliasList_.get());
    } else {
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 30L);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 30L);
    }
    if (deadline_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            *deadline_ - std::chrono::steady_clock::now());
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(std::max<long long>(1, left.count())));
    }
    return {};
}

Status Transfer::open(const OutRequest& req, const ParsedUrl& url,
                      std::optional<SteadyTime> deadline) {
    if (ctx_.cancelled()) return Error{std::string(kCancelled)};
    deadline_ = deadline;
    easy_ = makeEasy();
    if (auto st = configure(req, url); !st) return st;
    multi_ = pool_.take(origin_);
    if (!multi_) {
        multi_ = makeMulti();
        curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 1L);
    }
    started_ = std::chrono::steady_clock::now();
    if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK)
        return Error{"cannot start the request"};
    attached_ = true;
    CURLM* m = multi_.get();
    wakeOnCancel_ = ctx_.onCancel([m] { curl_multi_wakeup(m); });

    if (auto st = pump([this] { return headerDone_; }); !st) return st;
    if (!headerDone_) {
        if (result_ != CURLE_OK) return curlError();
        long code = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
        status_ = int(code);
        headerDone_ = true;
    }
    if (askedGzip_ && headers_.has("Content-Encoding")) {
        // curl has decoded the body; its declared coding and length no longer apply.
        headers_.remove("Content-Encoding");
        headers_.remove("Content-Length");
    }
    return {};
}

Result<std::size_t> Transfer::read(std::span<char> buf) {
    for (;;) {
        if (ctx_.cancelled()) {
            abort();
            return Error{std::string(kCancelled)};
        }
        if (bodyPos_ < body_.size()) {
            std::size_t n = std::min(buf.size(), body_.size() - bodyPos_);
            std::memcpy(buf.data(), body_.data() + bodyPos_, n);
            bodyPos_ += n;
            if (bodyPos_ == body_.size()) {
                body_.clear();
                bodyPos_ = 0;
            }
            return n;
        }
        if (abortError_) return *abortError_;
        if (!attached_) return Error{"response closed"};
        if (done_) return result_ == CURLE_OK ? Result<std::size_t>(endOfStream()) : curlError();
        if (auto st = pump([this] { return bodyPos_ < body_.size(); }); !st) return st.error();
    }
}

template <class Pred>
Status Transfer::pump(Pred ready) {
    for (;;) {
        if (ctx_.cancelled()) {
            abort();
            abortError_ = Error{std::string(kCancelled)};
            return *abortError_;
        }
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi_.get(), &running);
        if (mc != CURLM_OK) {
            abort();
            abortError_ = Error{curl_multi_strerror(mc)};
            return *abortError_;
        }
        drainMessages();
        if (ready() || done_) return {};
        if (ctx_.cancelled()) continue;
        int waitMs = 1000;
        if (auto dl = nextDeadline()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                dl->first - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                abort();
                abortError_ = Error{dl->second};
                return *abortError_;
            }
            waitMs = int(std::min<long long>(waitMs, left.count() + 1));
        }
        curl_multi_poll(multi_.get(), nullptr, 0, waitMs, nullptr);
    }
}

std::optional<std::pair<SteadyTime, const char*>> Transfer::nextDeadline() {
    std::optional<std::pair<SteadyTime, const char*>> best;
    auto consider = [&](SteadyTime t, const char* why) {
        if (!best || t < best->first) best = std::make_pair(t, why);
    };
    if (deadline_) consider(*deadline_, "Request timed out");
    if (headerDone_ || !cfg_.safeDial) return best;

    // Until the header: the handshake limit runs from the connect, the header
    // limit from the moment the request was written.
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    auto header = cfg_.headerTimeout;
    if (pretransfer > 0) {
        if (header.count() > 0)
            consider(started_ + std::chrono::microseconds(pretransfer) + header,
                     "timeout awaiting response headers");
    } else if (dialedAt_ && https_) {
        if (cfg_.tlsTimeout.count() > 0)
            consider(*dialedAt_ + cfg_.tlsTimeout, "TLS handshake timeout");
    } else if (header.count() > 0) {
        consider((dialedAt_ ? *dialedAt_ : started_) + header, "timeout awaiting response headers");
    }
    return best;
}

void Transfer::drainMessages() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_.get()) {
            done_ = true;
            result_ = msg->data.result;
        }
    }
}

Error Transfer::curlError() const {
    if (dialError_) return *dialError_;
    if (errorBuf_[0]) return Error{errorBuf_};
    return Error{curl_easy_strerror(result_)};
}

std::size_t Transfer::onHeader(char* data, std::size_t size, std::size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::size_t len = size * n;
    if (t->headerDone_) return len;  // trailers
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (startsWith(line, "HTTP/") || startsWith(line, "ICY ")) {
        t->headers_ = Headers();
        t->status_ = 0;
        std::size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view code = line.substr(sp + 1, 3);
            int v = 0;
            for (char c : code) v = (c >= '0' && c <= '9') ? v * 10 + (c - '0') : -1000;
            t->status_ = v > 0 ? v : 0;
        }
    } else if (line.empty()) {
        // An interim answer (100 Continue, 103) is followed by the real one.
        if (t->status_ >= 200 || t->status_ == 0) t->headerDone_ = true;
    } else if (line.front() == ' ' || line.front() == '\t') {
        if (!t->headers_.fields().empty()) {
            auto last = t->headers_.fields().back();
            std::string value = last.second + " " + std::string(trimSpace(line));
            auto all = t->headers_.all(last.first);
            t->headers_.remove(last.first);
            for (std::size_t i = 0; i + 1 < all.size(); ++i) t->headers_.add(last.first, all[i]);
            t->headers_.add(last.first, value);
        }
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        t->headers_.add(trimSpace(line.substr(0, colon)), trimSpace(line.substr(colon + 1)));
    }
    return len;
}

std::size_t Transfer::onBody(char* data, std::size_t size, std::size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->body_.append(data, size * n);
    return size * n;
}

curl_socket_t Transfer::onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr*) {
    auto* t = static_cast<Transfer*>(self);
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    // curl's own idea of the address is ignored: the policy is applied here,
    // to the address that is actually connected.
    auto s = safeDial(t->ctx_, "tcp", t->dialAddress_, t->cfg_.dialer);
    if (!s) {
        t->dialError_ = s.error();
        return CURL_SOCKET_BAD;
    }
    t->dialError_.reset();
    t->dialedAt_ = std::chrono::steady_clock::now();
    return s->release();
}

int Transfer::onSockopt(void*, curl_socket_t, curlsocktype) {
    return CURL_SOCKOPT_ALREADY_CONNECTED;
}

}  // namespace tw::net
