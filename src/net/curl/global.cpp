#include "net/curl/global.hpp"

#include <curl/curl.h>

namespace tw::net::curl {

Status globalInit() {
    // A function-local static is initialised once, even across threads.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) return Error{std::string("curl_global_init: ") + curl_easy_strerror(rc)};
    return {};
}

bool supportsHttp2() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_HTTP2) != 0;
}

}  // namespace tw::net::curl
