/*
 * Runs one bounded GET over the single curl handle that SiteClient creates in its constructor and
 * owns until destruction. fetch turns the client's options and the caller's limit into
 * FetchOptions, then reduces the outcome to a body with its final address, or an error. A handle
 * that could not be made is stored as null and surfaces only when fetch is called.
 */
#include "setup/icon/site_fetch.hpp"

#include "net/client.hpp"
#include "net/curl/fetch_body.hpp"

namespace tw::setup {
namespace {

constexpr long kMaxRedirects = 10;

std::unique_ptr<net::curl::Easy> makeHandle() {
    auto easy = net::curl::Easy::create();
    if (!easy) return nullptr;
    return std::make_unique<net::curl::Easy>(std::move(*easy));
}

}  // namespace

SiteClient::SiteClient(SiteOptions options) : options_(std::move(options)), easy_(makeHandle()) {}

SiteClient::~SiteClient() = default;

Result<Fetched> fetch(SiteClient& client, std::string_view address, std::size_t limit) {
    net::curl::Easy* easy = client.handle();
    if (!easy) return Error{"HTTP client unavailable"};
    net::curl::FetchOptions opts;
    opts.limit = limit;
    opts.maxRedirects = kMaxRedirects;
    opts.timeout = client.options().timeout;
    opts.caFile = client.options().caFile;
    opts.redirects = net::curl::RedirectSchemes::httpsOnly;
    // An empty allow is replaced by net::publicIP, so an address filter is set on every request.
    if (client.options().allow)
        opts.allowAddress = client.options().allow;
    else
        opts.allowAddress = [](const std::vector<unsigned char>& ip) { return net::publicIP(ip); };
    // The same handle every time, so the site's connection is reused.
    auto got = net::curl::fetchBody(*easy, std::string(address), opts);
    if (!got) {
        if (got.error().is(ErrorKind::tooLarge)) return Error{ErrorKind::tooLarge, "Too large"};
        return got.error();
    }
    // Exactly 200 passes: a 204 or 206 is an error too, although the transfer itself succeeded.
    if (got->status != 200) return Error{ErrorKind::protocol, "HTTP error"};
    return Fetched{std::move(got->body), std::move(got->finalUrl)};
}

}  // namespace tw::setup
