#pragma once
// A curl_slist that frees itself: request header lines, pinned resolve
// entries, status-line aliases.
#include <curl/curl.h>

#include <string_view>
#include <utility>

#include "core/result.hpp"

namespace tw::net::curl {

class StringList {
  public:
    StringList() = default;
    ~StringList() { curl_slist_free_all(head_); }
    StringList(StringList&& o) noexcept : head_(std::exchange(o.head_, nullptr)) {}
    StringList& operator=(StringList&& o) noexcept {
        std::swap(head_, o.head_);
        return *this;
    }
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    // Fails only when curl cannot allocate the entry.
    Status append(std::string_view line);
    curl_slist* get() const { return head_; }

  private:
    curl_slist* head_ = nullptr;
};

}  // namespace tw::net::curl
