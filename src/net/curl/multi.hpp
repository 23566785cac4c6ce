#pragma once
// A libcurl multi handle that owns itself: drives easy handles on the
// caller's thread and keeps their connections for reuse.
#include <curl/curl.h>

#include <chrono>
#include <optional>

#include "core/result.hpp"
#include "net/curl/easy.hpp"

namespace tw::net::curl {

class Multi {
  public:
    // Ends a poll() at once; safe to call from any thread while the handle lives.
    class Waker {
      public:
        explicit Waker(CURLM* m) : m_(m) {}
        void operator()() const { curl_multi_wakeup(m_); }

      private:
        CURLM* m_;
    };

    static Result<Multi> create();
    Multi() = default;  // empty: holds no handle
    Multi(Multi&& o) noexcept;
    Multi& operator=(Multi&& o) noexcept;
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;
    ~Multi();

    explicit operator bool() const { return m_ != nullptr; }
    CURLM* get() const { return m_; }

    Status setMaxConnects(long n);
    Status add(Easy& easy);
    void remove(Easy& easy);
    // One pass over the transfers; running receives how many are still going.
    Status perform(int& running);
    // Waits for activity at most timeout (or until a Waker runs).
    Status poll(std::chrono::milliseconds timeout);
    Waker waker() const { return Waker(m_); }
    // The result of easy once curl says it has finished.
    std::optional<CURLcode> finished(const Easy& easy);

  private:
    explicit Multi(CURLM* m) : m_(m) {}
    CURLM* m_ = nullptr;
};

}  // namespace tw::net::curl
