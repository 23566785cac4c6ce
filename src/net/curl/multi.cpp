/*
 * Wraps curl's multi calls and turns their codes into Status. A caller adds an easy handle,
 * alternates perform and poll, asks finished for the result and then removes the handle.
 */
#include "net/curl/multi.hpp"

#include <utility>

#include "net/curl/global.hpp"

namespace tw::net::curl {

namespace {

Status checked(CURLMcode rc) {
    if (rc == CURLM_OK) return {};
    return Error{curl_multi_strerror(rc)};
}

}  // namespace

Result<Multi> Multi::create() {
    if (auto st = globalInit(); !st) return st.error();
    CURLM* m = curl_multi_init();
    if (!m) return Error{"curl: cannot create a handle"};
    return Multi(m);
}

Multi::Multi(Multi&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}

// The handle held before goes to o and is closed when o is destroyed.
Multi& Multi::operator=(Multi&& o) noexcept {
    std::swap(m_, o.m_);
    return *this;
}

Multi::~Multi() {
    if (m_) curl_multi_cleanup(m_);
}

Status Multi::setMaxConnects(long n) {
    return checked(curl_multi_setopt(m_, CURLMOPT_MAXCONNECTS, n));
}

Status Multi::add(Easy& easy) {
    return checked(curl_multi_add_handle(m_, easy.get()));
}

void Multi::remove(Easy& easy) {
    curl_multi_remove_handle(m_, easy.get());
}

Status Multi::perform(int& running) {
    return checked(curl_multi_perform(m_, &running));
}

Status Multi::poll(std::chrono::milliseconds timeout) {
    return checked(curl_multi_poll(m_, nullptr, 0, int(timeout.count()), nullptr));
}

// Reading takes messages off curl's queue, so results of other easy handles met here are dropped,
// and a result is returned only once.
std::optional<CURLcode> Multi::finished(const Easy& easy) {
    std::optional<CURLcode> out;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy.get()) out = msg->data.result;
    }
    return out;
}

}  // namespace tw::net::curl
