/*
 * Downloads a body into memory on a reusable easy handle. fetchBody points curl's callbacks at a
 * local Download, which they fill while perform runs. A callback can only stop the transfer, so it
 * leaves the reason in that struct. Once perform returns, the reasons are read in a fixed order,
 * since a stop made here also shows up as a curl failure.
 */
#include "net/curl/fetch_body.hpp"

#include <optional>

#include "net/curl/header_parser.hpp"
#include "platform/socket_address.hpp"

namespace tw::net::curl {

namespace {

struct Download {
    std::size_t limit = 0;
    const AddressCheck* allow = nullptr;
    bool refusedAddress = false;
    HeaderParser header;
    // Status of the answer that curl does not follow further.
    std::optional<int> finalStatus;
    std::string body;
    bool tooLarge = false;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* d = static_cast<Download*>(user);
    if (d->header.feed(std::string_view(data, size * n))) {
        int code = d->header.status();
        auto location = d->header.headers().get("Location");
        // A 3xx without a usable Location gives curl nowhere to go, so its status becomes the
        // final one.
        const bool followed = code >= 300 && code < 400 && location && !location->empty();
        if (!followed) d->finalStatus = code;
    }
    return size * n;
}

// Refusing the bytes (returning less than given) ends the transfer.
std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* d = static_cast<Download*>(user);
    const std::size_t len = size * n;
    // Stopping here spares downloading an error page; fetchBody then reports the status instead of
    // the write failure.
    if (d->finalStatus && *d->finalStatus != 200) return 0;
    // body never outgrows limit, so the subtraction cannot wrap. With limit 10 and 8 bytes held, 2
    // more pass and 3 do not.
    if (len > d->limit - d->body.size()) {
        d->tooLarge = true;
        return 0;
    }
    d->body.append(data, len);
    return len;
}

// curl's address for the connection is checked here, before any socket
// exists; the socket is then made as curl would make it.
curl_socket_t openChecked(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* d = static_cast<Download*>(user);
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    auto ip = platform::ipOfSocketAddress(&address->addr, address->addrlen);
    if (!ip || !(*d->allow)(*ip)) {
        // curl may still reach another address of the host, so this flag counts only if the whole
        // transfer fails.
        d->refusedAddress = true;
        return CURL_SOCKET_BAD;
    }
    auto s = platform::openSocket(address->family, address->socktype, address->protocol);
    return s == platform::Socket::kNone ? CURL_SOCKET_BAD : curl_socket_t(s);
}

}  // namespace

Result<FetchedBody> fetchBody(Easy& easy, const std::string& url, const FetchOptions& opts) {
    Download d;
    d.limit = opts.limit;
    const bool checked = bool(opts.allowAddress);
    d.allow = &opts.allowAddress;
    // The list is evaluated left to right, so reset runs before the options it would otherwise
    // wipe.
    if (auto st = firstError({
            easy.reset(),
            easy.setUrl(url),
            easy.useHttpOnThreads(opts.redirects),
            easy.followRedirects(opts.maxRedirects),
            checked ? easy.setProxy("") : Status{},
            checked ? easy.onOpenSocket(openChecked, &d) : Status{},
            opts.timeout.count() > 0 ? easy.setTimeout(opts.timeout) : Status{},
            opts.connectTimeout.count() > 0 ? easy.setConnectTimeout(opts.connectTimeout)
                                            : Status{},
            opts.caFile.empty() ? Status{} : easy.trustCertificates(opts.caFile),
            easy.onHeader(onHeader, &d),
            easy.onBody(onBody, &d),
        });
        !st)
        return st.error();

    Status done = easy.perform();
    // Looked at before done, because onBody's refusal makes perform fail although there is a
    // status to report.
    if (d.finalStatus && *d.finalStatus != 200) return FetchedBody{*d.finalStatus, {}, url};
    if (d.tooLarge) return Error{ErrorKind::tooLarge, "body exceeds limit"};
    if (!done && d.refusedAddress) return Error{ErrorKind::refused, "No public endpoint available"};
    if (!done) return done.error();
    int status = int(easy.responseCode());
    if (status != 200) return FetchedBody{status, {}, url};
    std::string final = easy.effectiveUrl();
    return FetchedBody{200, std::move(d.body), final.empty() ? url : final};
}

}  // namespace tw::net::curl
