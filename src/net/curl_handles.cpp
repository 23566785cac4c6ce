/*
 * Creates curl handles with curl's global set-up done first. Failure is reported by exception,
 * except in CurlList, which returns false.
 */
#include "net/curl_handles.hpp"

#include <mutex>
#include <stdexcept>
#include <string>

namespace tw::net {

void curlGlobalInit() {
    static std::once_flag once;
    // A throw leaves the flag unset, so the next call tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("curl_global_init failed");
    });
}

CurlEasy makeEasy() {
    curlGlobalInit();
    CurlEasy h(curl_easy_init());
    if (!h) throw std::bad_alloc();
    return h;
}

CurlMulti makeMulti() {
    curlGlobalInit();
    CurlMulti h(curl_multi_init());
    if (!h) throw std::bad_alloc();
    return h;
}

bool CurlList::append(std::string_view line) {
    curl_slist* next = curl_slist_append(head_, std::string(line).c_str());
    // head_ still holds the old list here, so nothing is lost.
    if (!next) return false;
    head_ = next;
    return true;
}

}  // namespace tw::net
