#pragma once
// Owning wrappers for libcurl handles, so every exit path releases them.
#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace tw::net {

// Runs curl_global_init once per process; every handle factory calls it.
void curlGlobalInit();

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, EasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, MultiDeleter>;

CurlEasy makeEasy();
CurlMulti makeMulti();

// A curl_slist that frees itself.
class CurlList {
  public:
    CurlList() = default;
    ~CurlList() { curl_slist_free_all(head_); }
    CurlList(CurlList&& o) noexcept : head_(o.head_) { o.head_ = nullptr; }
    CurlList& operator=(CurlList&& o) noexcept {
        std::swap(head_, o.head_);
        return *this;
    }
    CurlList(const CurlList&) = delete;
    CurlList& operator=(const CurlList&) = delete;

    // False when curl could not allocate the entry.
    bool append(std::string_view line);
    curl_slist* get() const { return head_; }

  private:
    curl_slist* head_ = nullptr;
};

}  // namespace tw::net
