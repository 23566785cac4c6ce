#pragma once
// One request/response over libcurl, driven on the caller's thread through a
// multi handle of its own, so that a cancellation or a time limit can end any
// phase of it at once. The body is pulled: curl's bytes go straight into the
// caller's buffer and, when they do not fit, the transfer is paused until the
// caller reads again, whatever the upstream sends. Only the rest of a piece
// larger than the caller's whole buffer waits here. A relay can instead have
// each piece written on from curl's own buffer (writeTo): the transfer then
// waits while the writer does, and holds nothing of its own.
#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "net/client.hpp"
#include "net/curl/easy.hpp"
#include "net/curl/header_parser.hpp"
#include "net/curl/multi.hpp"
#include "net/curl/string_list.hpp"
#include "net/idle_pool.hpp"
#include "net/proxy_env.hpp"
#include "net/safe_dial.hpp"

namespace tw::net {

using SteadyTime = std::chrono::steady_clock::time_point;

// Transport settings of a client.
struct TransportConfig {
    // Connect through safeDial (address policy at connect time) instead of
    // curl's own resolution and connection.
    bool safeDial = false;
    Dialer dialer;
    std::chrono::milliseconds tlsTimeout{0};     // 0: no separate limit
    std::chrono::milliseconds headerTimeout{0};  // 0: no separate limit
    long httpVersion = CURL_HTTP_VERSION_1_1;
    std::optional<ProxyEnv> proxy;  // nullopt: never through a proxy
    long maxIdleSeconds = 45;
    std::size_t receiveBuffer = 0;  // 0: curl's own (16 KiB)
};

class Transfer {
  public:
    Transfer(const TransportConfig& cfg, IdlePool& pool, const Context& ctx);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Sends the request and waits until the response header has arrived.
    Status open(const OutRequest& req, const ParsedUrl& url, std::optional<SteadyTime> deadline);
    // Body bytes as they arrive, as sent (never decoded); endOfStream() at the end.
    Result<std::size_t> read(std::span<char> buf);
    // The rest of the body (as sent) written to dst piece by piece, until the
    // end (endOfStream()) or a failure, which is returned.
    Error writeTo(ByteWriter& dst);

    int status() const { return status_; }
    Headers& headers() { return header_.headers(); }
    // The body is gzip that this transfer offered; the caller decodes it.
    bool gzipBody() const { return gzipBody_; }

  private:
    static std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t n, void* self);
    static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* addr);
    static int onSockopt(void* self, curl_socket_t fd, curlsocktype purpose);

    Status configure(const OutRequest& req, const ParsedUrl& url);
    template <class Pred>
    Status pump(Pred ready);
    std::optional<std::pair<SteadyTime, const char*>> nextDeadline();
    void drainMessages();
    Error curlError() const;
    // Ends the transfer and its connection; later reads return why.
    Error abort(Error why);

    const TransportConfig& cfg_;
    IdlePool& pool_;
    Context ctx_;
    std::string origin_;
    std::string dialAddress_;
    bool https_ = false;
    bool askedGzip_ = false;
    bool gzipBody_ = false;
    curl::Multi multi_;
    std::optional<curl::Easy> easy_;
    curl::StringList headerList_;
    curl::StringList resolveList_;
    curl::StringList aliasList_;
    bool attached_ = false;
    Context::Subscription wakeOnCancel_;
    SteadyTime started_{};
    std::optional<SteadyTime> deadline_;
    std::optional<SteadyTime> dialedAt_;
    std::optional<Error> dialError_;
    std::optional<Error> abortError_;

    // Response state, filled by the callbacks.
    curl::HeaderParser header_;
    int status_ = 0;
    bool headerDone_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    // Where onBody puts bytes while a read waits, and how many it put.
    std::span<char> target_;
    std::size_t delivered_ = 0;
    // Bytes that came beyond the caller's buffer, read from pendingPos_ on.
    std::string pending_;
    std::size_t pendingPos_ = 0;
    bool paused_ = false;
    // While writeTo runs: where each piece goes, and why that stopped.
    ByteWriter* sink_ = nullptr;
    std::optional<Error> sinkError_;
};

}  // namespace tw::net
