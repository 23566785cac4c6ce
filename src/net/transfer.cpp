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
    if (done_ && result_ == CURLE_OK) live = easy_->activeSocket();
    multi_.remove(*easy_);
    attached_ = false;
    easy_ = std::nullopt;
    if (live != CURL_SOCKET_BAD) pool_.put(origin_, std::move(multi_));
}

Error Transfer::abort(Error why) {
    wakeOnCancel_ = {};
    if (attached_) multi_.remove(*easy_);
    attached_ = false;
    easy_ = std::nullopt;
    multi_ = curl::Multi();
    abortError_ = why;
    return why;
}

Status Transfer::configure(const OutRequest& req, const ParsedUrl& url) {
    curl::Easy& h = *easy_;
    std::string port = defaultPort(url);
    https_ = url.scheme == "https";

    // The request's own fields as given; curl's default Accept is dropped.
    for (const auto& [name, value] : req.headers.fields()) {
        if (auto st = headerList_.append(value.empty() ? name + ";" : name + ": " + value); !st)
            return st;
    }
    if (!req.headers.has("Accept")) {
        if (auto st = headerList_.append("Accept:"); !st) return st;
    }
    // Only gzip is offered, and decoded by the reader (in bounded steps)
    // rather than by curl, which would decode any coding it knows and as
    // much of it as one network read inflates to.
    askedGzip_ = !req.headers.has("Accept-Encoding") && !req.headers.has("Range");
    if (askedGzip_) {
        if (auto st = headerList_.append("Accept-Encoding: gzip"); !st) return st;
    }
    std::string proxy = cfg_.proxy ? proxyFor(*cfg_.proxy, url) : "";
    origin_ = url.scheme + "://" + joinHostPort(toLower(url.host), port) + " " + proxy;

    if (auto st = curl::firstError({
            h.setUrl(wireURL(req.url)),
            // Redirects are followed (and checked) by the client, not curl.
            h.useHttpOnThreads(curl::RedirectSchemes::httpOrHttps),
            h.dontFollowRedirects(),
            h.setHttpVersion(cfg_.httpVersion),
            h.requireVerifiedTls(),
            h.setUserAgent(kUserAgent),
            h.setMaxConnectionAge(cfg_.maxIdleSeconds),
            h.hideProxyConnectHeaders(),
            h.onHeader(&Transfer::onHeader, this),
            h.onBody(&Transfer::onBody, this),
            h.setMethod(req.method),
            h.setHeaders(headerList_),
            h.keepContentCoding(),
            cfg_.receiveBuffer ? h.setReceiveBuffer(cfg_.receiveBuffer) : Status{},
            h.setProxy(proxy),
        });
        !st)
        return st;

    if (cfg_.safeDial) {
        dialAddress_ = joinHostPort(url.host, port);
        if (!parseIP(url.host)) {
            if (auto st = resolveList_.append(url.host + ":" + port + ":" + kPinnedAddress); !st)
                return st;
        }
        // Shoutcast servers answer with an "ICY 200 OK" status line.
        if (auto st = aliasList_.append("ICY 200 OK"); !st) return st;
        if (auto st = curl::firstError({
                h.onOpenSocket(&Transfer::onOpenSocket, this),
                h.onSocketOptions(&Transfer::onSockopt, this),
                resolveList_.get() ? h.pinAddresses(resolveList_) : Status{},
                h.acceptStatusLines(aliasList_),
            });
            !st)
            return st;
    } else if (auto st = h.tcpKeepAlive(std::chrono::seconds(30), std::chrono::seconds(30)); !st) {
        return st;
    }
    if (deadline_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            *deadline_ - std::chrono::steady_clock::now());
        if (auto st = h.setTimeout(std::max(std::chrono::milliseconds(1), left)); !st) return st;
    }
    return {};
}

Status Transfer::open(const OutRequest& req, const ParsedUrl& url,
                      std::optional<SteadyTime> deadline) {
    if (ctx_.cancelled()) return cancelledError();
    deadline_ = deadline;
    auto easy = curl::Easy::create();
    if (!easy) return easy.error();
    easy_ = std::move(*easy);
    if (auto st = configure(req, url); !st) return st;
    multi_ = pool_.take(origin_);
    if (!multi_) {
        auto multi = curl::Multi::create();
        if (!multi) return multi.error();
        multi_ = std::move(*multi);
        if (auto st = multi_.setMaxConnects(1); !st) return st;
    }
    started_ = std::chrono::steady_clock::now();
    if (!multi_.add(*easy_)) return Error{"cannot start the request"};
    attached_ = true;
    wakeOnCancel_ = ctx_.onCancel(multi_.waker());

    if (auto st = pump([this] { return headerDone_; }); !st) return st;
    if (!headerDone_) {
        if (result_ != CURLE_OK) return curlError();
        status_ = int(easy_->responseCode());
        headerDone_ = true;
    }
    Headers& headers = header_.headers();
    auto coding = headers.get("Content-Encoding");
    if (askedGzip_ && coding && headers.all("Content-Encoding").size() == 1) {
        std::string c = toLower(trimSpace(*coding));
        gzipBody_ = c == "gzip" || c == "x-gzip";
    }
    if (gzipBody_) {
        // The reader decodes the body; its declared coding and length no longer apply.
        headers.remove("Content-Encoding");
        headers.remove("Content-Length");
    }
    return {};
}

Result<std::size_t> Transfer::read(std::span<char> buf) {
    if (buf.empty()) return std::size_t{0};
    for (;;) {
        if (ctx_.cancelled()) return abort(cancelledError());
        // What waits here first, then whatever curl has without waiting; only
        // an empty read waits for the network.
        std::size_t n = std::min(buf.size(), pending_.size() - pendingPos_);
        std::memcpy(buf.data(), pending_.data() + pendingPos_, n);
        pendingPos_ += n;
        if (pendingPos_ == pending_.size()) {
            pending_.clear();
            pendingPos_ = 0;
        }
        if (n == 0) {
            if (abortError_) return *abortError_;
            if (!attached_) return Error{ErrorKind::io, "response closed"};
            if (done_) {
                return result_ == CURLE_OK ? Result<std::size_t>(endOfStream()) : curlError();
            }
        }
        if (n == buf.size() || !pending_.empty() || !attached_ || done_) return n;

        target_ = buf;
        delivered_ = n;
        Status st;
        if (paused_) {
            // Hands the held-back piece over at once (into target_).
            paused_ = false;
            st = easy_->pause(CURLPAUSE_CONT);
            if (!st) st = abort(st.error());
        }
        if (st && delivered_ > 0 && !paused_ && delivered_ < target_.size()) {
            // What arrived meanwhile fills the rest without waiting.
            int running = 0;
            if (auto more = multi_.perform(running); !more) {
                st = abort(Error{ErrorKind::io, more.error().text});
            } else {
                drainMessages();
            }
        }
        if (st && delivered_ == 0)
            st = pump([this] { return delivered_ > 0 || pendingPos_ < pending_.size(); });
        target_ = {};
        // Bytes already delivered go out first; a failure shows on the next read.
        if (delivered_ > 0) return delivered_;
        if (!st) return st.error();
    }
}

Error Transfer::writeTo(ByteWriter& dst) {
    if (ctx_.cancelled()) return abort(cancelledError());
    if (pendingPos_ < pending_.size()) {
        Status st = dst.write(std::string_view(pending_).substr(pendingPos_));
        std::string().swap(pending_);
        pendingPos_ = 0;
        if (!st) return st.error();
    }
    if (abortError_) return *abortError_;
    if (!attached_) return Error{ErrorKind::io, "response closed"};
    sink_ = &dst;
    Status st;
    if (paused_) {
        // The held-back piece goes to dst at once.
        paused_ = false;
        st = easy_->pause(CURLPAUSE_CONT);
        if (!st) st = abort(st.error());
    }
    if (st) st = pump([this] { return sinkError_.has_value(); });
    sink_ = nullptr;
    if (sinkError_) return *sinkError_;
    if (!st) return st.error();
    return result_ == CURLE_OK ? endOfStream() : curlError();
}

template <class Pred>
Status Transfer::pump(Pred ready) {
    for (;;) {
        if (ctx_.cancelled()) return abort(cancelledError());
        int running = 0;
        if (auto st = multi_.perform(running); !st)
            return abort(Error{ErrorKind::io, st.error().text});
        drainMessages();
        if (ready() || done_) return {};
        if (ctx_.cancelled()) continue;
        auto wait = std::chrono::milliseconds(1000);
        if (auto dl = nextDeadline()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                dl->first - std::chrono::steady_clock::now());
            if (left.count() <= 0) return abort(Error{ErrorKind::timedOut, dl->second});
            wait = std::min(wait, left + std::chrono::milliseconds(1));
        }
        // A failed wait shows again in the next perform.
        (void)multi_.poll(wait);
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
    auto pretransfer = easy_->pretransferTime();
    auto header = cfg_.headerTimeout;
    if (pretransfer.count() > 0) {
        if (header.count() > 0)
            consider(started_ + pretransfer + header, "timeout awaiting response headers");
    } else if (dialedAt_ && https_) {
        if (cfg_.tlsTimeout.count() > 0)
            consider(*dialedAt_ + cfg_.tlsTimeout, "TLS handshake timeout");
    } else if (header.count() > 0) {
        consider((dialedAt_ ? *dialedAt_ : started_) + header, "timeout awaiting response headers");
    }
    return best;
}

void Transfer::drainMessages() {
    if (auto rc = multi_.finished(*easy_)) {
        done_ = true;
        result_ = *rc;
    }
}

Error Transfer::curlError() const {
    if (dialError_) return *dialError_;
    return easy_->errorFor(result_);
}

std::size_t Transfer::onHeader(char* data, std::size_t size, std::size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::size_t len = size * n;
    if (t->headerDone_) return len;  // trailers
    if (t->header_.feed(std::string_view(data, len))) {
        t->status_ = t->header_.status();
        t->headerDone_ = true;
    }
    return len;
}

std::size_t Transfer::onBody(char* data, std::size_t size, std::size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::size_t len = size * n;
    if (t->sink_) {
        // Written on from curl's buffer; while the writer waits, so does
        // the transfer. A failed write ends the transfer.
        if (auto st = t->sink_->write(std::string_view(data, len)); !st) {
            t->sinkError_ = st.error();
            return 0;
        }
        return len;
    }
    std::size_t room = t->target_.size() - t->delivered_;
    // A piece that does not fit waits inside curl: the transfer pauses and
    // curl hands the piece over again on resume. Only a piece larger than the
    // reader's whole buffer is split, and its rest waits here.
    if (t->target_.empty() && t->pending_.empty()) {
        // The first piece, arriving with the header before any read: kept,
        // so that starting a stream costs no pause and resume.
        t->pending_.append(data, len);
        return len;
    }
    if (t->pendingPos_ < t->pending_.size() || room == 0 || (len > room && t->delivered_ > 0)) {
        t->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    std::size_t direct = std::min(len, room);
    std::memcpy(t->target_.data() + t->delivered_, data, direct);
    t->delivered_ += direct;
    if (direct < len) t->pending_.append(data + direct, len - direct);
    return len;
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
    return curl_socket_t(s->release());
}

int Transfer::onSockopt(void*, curl_socket_t, curlsocktype) {
    return CURL_SOCKOPT_ALREADY_CONNECTED;
}

}  // namespace tw::net
