#pragma once
// Outbound HTTP for the player: the two process-wide clients and the small
// helpers every relay shares. Implementation over libcurl lives in net/.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.hpp"
#include "core/headers.hpp"
#include "core/io.hpp"
#include "core/result.hpp"

namespace tw::net {

inline constexpr std::string_view kUserAgent = "TideWhistleRadio/0.3.0";

// An accepted absolute http(s) address.
struct ParsedUrl {
    std::string text;    // the address as given (fragment included)
    std::string scheme;  // lower-cased: "http" or "https"
    std::string host;    // without brackets or port
    std::string port;    // as written, "" when absent
};
// "Invalid URL" unless the text is an absolute http/https address with a host
// and no user information.
Result<ParsedUrl> validURL(std::string_view text);
// The address as sent: spaces, non-ASCII bytes and the few other characters
// that lenient clients accept raw are percent-encoded; everything else is kept.
std::string wireURL(std::string_view text);
// ref resolved against the absolute address base as RFC 3986 says, both
// escaped as wireURL does first; ".." segments above the root are dropped.
// A protocol error when either does not parse.
Result<std::string> resolveReference(std::string_view base, std::string_view ref);

// Error text of a request whose context was cancelled.
inline constexpr std::string_view kCancelled = "context canceled";
// The error of such a request: kind cancelled, that text.
inline Error cancelledError() {
    return Error{ErrorKind::cancelled, std::string(kCancelled)};
}

// An IPv4 (4 bytes) or IPv6 (16 bytes) address in network order.
using IpBytes = std::vector<unsigned char>;
// True when the address is a public internet address.
bool publicIP(const IpBytes& addr);

struct OutRequest {
    std::string method = "GET";
    std::string url;
    Headers headers;  // sent as given; User-Agent is set by get() and the relays
};

// A response whose header has arrived; the body streams from body().
class Response {
  public:
    virtual ~Response() = default;
    int status = 0;
    Headers headers;       // of the final response, after redirects
    std::string finalUrl;  // address of the final response, after redirects
    virtual ByteReader& body() = 0;
};
using ResponsePtr = std::unique_ptr<Response>;

class Client {
  public:
    virtual ~Client() = default;
    // Sends the request, follows redirects by the client's policy and returns
    // once the final response header has arrived. Bound to ctx: cancelling it
    // ends resolution, connect, the header wait and later body reads.
    virtual Result<ResponsePtr> send(const Context& ctx, const OutRequest& req) = 0;
};

// Test seams for the media client. The shipped player uses the defaults.
struct MediaOptions {
    // Resolves a host name to addresses in resolver order; empty = system resolver.
    std::function<Result<std::vector<IpBytes>>(const Context&, const std::string& host)> resolve;
    // Address policy applied at connect time; empty = publicIP.
    std::function<bool(const IpBytes&)> allow;
    std::chrono::milliseconds connectTimeout{9000};
    std::chrono::milliseconds tlsTimeout{9000};
    std::chrono::milliseconds headerTimeout{15000};
};

struct DirectoryOptions {
    std::chrono::milliseconds timeout{12000};
};

// A response must not outlive the client that made it.
std::unique_ptr<Client> makeDirectoryClient(const DirectoryOptions& opts = {});
std::unique_ptr<Client> makeMediaClient(const MediaOptions& opts = {});

// validURL, then a GET with the product User-Agent through client.
Result<ResponsePtr> get(const Context& ctx, Client& client, std::string_view url);

}  // namespace tw::net
