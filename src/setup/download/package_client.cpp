#include "setup/download/package_client.hpp"

#include "net/curl/fetch_body.hpp"

namespace tw::setup {

Result<std::string> packageGet(const PackageClient& client, const std::string& url,
                               std::size_t limit) {
    auto easy = net::curl::Easy::create();
    if (!easy) return easy.error();
    net::curl::FetchOptions opts;
    opts.limit = limit;
    opts.maxRedirects = client.maxRedirects;
    // A redirect to plain http would put the integrity value, and so the
    // script the player's page runs, in the hands of anyone on the path.
    opts.redirects = net::curl::RedirectSchemes::httpsOnly;
    opts.caFile = client.caFile;
    opts.timeout = client.timeout;
    opts.connectTimeout = client.connectTimeout;
    auto got = net::curl::fetchBody(*easy, url, opts);
    if (!got) {
        if (got.error().is(ErrorKind::tooLarge))
            return Error{ErrorKind::tooLarge, "Download too large"};
        return got.error();
    }
    if (got->status != 200)
        return Error{ErrorKind::protocol, "HTTP " + std::to_string(got->status)};
    return std::move(got->body);
}

}  // namespace tw::setup
