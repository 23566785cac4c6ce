#include "setup/icon/site_fetch.hpp"

#include <curl/curl.h>

#include <string>

namespace tw::setup {
namespace {

constexpr long kMaxRedirects = 10;

struct Transfer {
    CURL* easy;
    std::size_t limit;
    std::string body;
    bool notOk = false;
    bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        t->notOk = true;
        return 0;
    }
    if (n > t->limit - t->body.size()) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

}  // namespace

SiteClient::SiteClient(SiteOptions options)
    : options_(std::move(options)), easy_(curl_easy_init()) {}

SiteClient::~SiteClient() {
    if (easy_) curl_easy_cleanup(easy_);
}

Result<Fetched> fetch(SiteClient& client, std::string_view address, std::size_t limit) {
    CURL* easy = client.handle();
    if (!easy) return Error{"HTTP client unavailable"};
    // A reset keeps the connection cache, so the site's connection is reused.
    curl_easy_reset(easy);
    Transfer t{easy, limit, {}};
    char errbuf[CURL_ERROR_SIZE] = {0};
    std::string url(address);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(client.options().timeout.count()));
    if (!client.options().caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, client.options().caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);

    CURLcode rc = curl_easy_perform(easy);
    if (t.notOk) return Error{"HTTP error"};
    if (t.tooLarge) return Error{"Too large"};
    if (rc != CURLE_OK) return Error{errbuf[0] ? errbuf : curl_easy_strerror(rc)};
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return Error{"HTTP error"};
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    return Fetched{std::move(t.body), effective ? effective : url};
}

}  // namespace tw::setup
