#include "setup/download/package_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "core/strings.hpp"

namespace tw::setup {

namespace {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

struct Transfer {
    CURL* handle = nullptr;
    std::size_t limit = 0;
    std::string body;
    bool tooLarge = false;
    // Status of the response that curl does not follow further.
    std::optional<long> finalStatus;
    bool sawLocation = false;
};

// Learns the final status as soon as its header is complete, so the body of
// an unwanted answer is never read.
std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    if (startsWith(line, "HTTP/")) {
        t->sawLocation = false;
    } else if (line.size() > 9 && iequals(line.substr(0, 9), "location:")) {
        t->sawLocation = !trimSpace(line.substr(9)).empty();
    } else if (trimSpace(line).empty()) {
        long code = 0;
        curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
        const bool followed = code >= 300 && code < 400 && t->sawLocation;
        if (code >= 200 && !followed) t->finalStatus = code;
    }
    return size * n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    if (t->finalStatus && *t->finalStatus != 200) return 0;
    if (t->body.size() + len > t->limit) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, len);
    return len;
}

}  // namespace

Result<std::string> packageGet(const PackageClient& client, const std::string& url,
                               std::size_t limit) {
    std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
    if (!h) return Error{"curl: cannot create a handle"};
    Transfer t;
    t.handle = h.get();
    t.limit = limit;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, client.maxRedirects);
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, long(client.timeout.count()));
    if (client.connectTimeout.count() > 0)
        curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT_MS, long(client.connectTimeout.count()));
    curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t);

    const CURLcode rc = curl_easy_perform(h.get());
    if (t.finalStatus && *t.finalStatus != 200)
        return Error{"HTTP " + std::to_string(*t.finalStatus)};
    if (t.tooLarge) return Error{"Download too large"};
    if (rc != CURLE_OK) return Error{errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc)};
    long code = 0;
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &code);
    if (code != 200) return Error{"HTTP " + std::to_string(code)};
    return std::move(t.body);
}

}  // namespace tw::setup
