#pragma once
// A libcurl easy handle that owns itself and moves but never copies. Every
// option goes through a typed setter whose refusal is an error value naming
// the option, so no setting is silently dropped and a call site reads as
// what it wants.
#include <curl/curl.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "net/curl/string_list.hpp"

namespace tw::net::curl {

// Header and body callbacks: return n * size to go on; see each use for the
// other answers curl takes.
using DataCallback = std::size_t (*)(char* data, std::size_t size, std::size_t n, void* user);

// Where a redirect that curl follows may lead.
enum class RedirectSchemes { httpOrHttps, httpsOnly };

// The first failure of several settings made in a row, or success.
Status firstError(std::initializer_list<Status> results);

class Easy {
  public:
    static Result<Easy> create();
    Easy(Easy&& o) noexcept;
    Easy& operator=(Easy&& o) noexcept;
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;
    ~Easy();

    CURL* get() const { return h_; }

    // The typed options; the named setters below are made of these.
    Status setOption(CURLoption option, long value);
    Status setOption(CURLoption option, const char* value);  // curl copies it
    Status setOption(CURLoption option, void* pointer);
    Status setOption(CURLoption option, const StringList& list);  // kept by the caller
    Status setOption(CURLoption option, DataCallback fn);
    Status setOption(CURLoption option, curl_opensocket_callback fn);
    Status setOption(CURLoption option, curl_sockopt_callback fn);

    Status setUrl(const std::string& url) { return setOption(CURLOPT_URL, url.c_str()); }
    // No signals (threads), http and https only; a redirect that curl
    // follows may lead to the schemes given.
    Status useHttpOnThreads(RedirectSchemes redirects);
    Status followRedirects(long max);
    Status dontFollowRedirects() { return setOption(CURLOPT_FOLLOWLOCATION, 0L); }
    Status setHttpVersion(long version) { return setOption(CURLOPT_HTTP_VERSION, version); }
    // TLS 1.2 or newer with the peer's certificate and name checked.
    Status requireVerifiedTls();
    Status trustCertificates(const std::string& pemFile) {
        return setOption(CURLOPT_CAINFO, pemFile.c_str());
    }
    Status setUserAgent(std::string_view agent);
    Status setMaxConnectionAge(long seconds) { return setOption(CURLOPT_MAXAGE_CONN, seconds); }
    // A proxy's CONNECT answer is not handed to the header callback.
    Status hideProxyConnectHeaders() { return setOption(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L); }
    Status onHeader(DataCallback fn, void* user);
    Status onBody(DataCallback fn, void* user);
    Status setMethod(const std::string& method);  // GET, HEAD (no body) or any other
    Status setHeaders(const StringList& lines) { return setOption(CURLOPT_HTTPHEADER, lines); }
    // Offers and decodes these codings ("gzip"); "" offers all curl knows.
    Status acceptEncoding(const char* codings) {
        return setOption(CURLOPT_ACCEPT_ENCODING, codings);
    }
    // The most curl reads from the network at once, and so the largest piece
    // it hands to onBody.
    Status setReceiveBuffer(std::size_t bytes) {
        return setOption(CURLOPT_BUFFERSIZE, long(bytes));
    }
    // Hands the body over as it came, coded or not.
    Status keepContentCoding() { return setOption(CURLOPT_HTTP_CONTENT_DECODING, 0L); }
    // Through this proxy ("" for none), whatever the environment says.
    Status setProxy(const std::string& proxy);
    Status onOpenSocket(curl_opensocket_callback fn, void* user);
    Status onSocketOptions(curl_sockopt_callback fn, void* user);
    Status pinAddresses(const StringList& entries) { return setOption(CURLOPT_RESOLVE, entries); }
    Status acceptStatusLines(const StringList& aliases) {
        return setOption(CURLOPT_HTTP200ALIASES, aliases);
    }
    Status tcpKeepAlive(std::chrono::seconds idle, std::chrono::seconds interval);
    Status setTimeout(std::chrono::milliseconds whole);
    Status setConnectTimeout(std::chrono::milliseconds connect);

    // Runs the whole transfer on this thread.
    Status perform();
    // Pauses or resumes the transfer (CURLPAUSE_*).
    Status pause(int bitmask);
    // Forgets every option (connections and caches stay).
    Status reset();
    // The error of a transfer that ended with rc.
    Error errorFor(CURLcode rc) const;

    long responseCode() const;
    curl_socket_t activeSocket() const;
    // From the start until the request could be sent; zero before that.
    std::chrono::microseconds pretransferTime() const;
    std::string effectiveUrl() const;

  private:
    Easy(CURL* h, std::unique_ptr<char[]> errors) : h_(h), errors_(std::move(errors)) {}
    Status check(CURLcode rc, CURLoption option) const;

    CURL* h_ = nullptr;
    // curl writes the detail of a failure here; on the heap so that it
    // stays put when the handle moves.
    std::unique_ptr<char[]> errors_;
};

}  // namespace tw::net::curl
