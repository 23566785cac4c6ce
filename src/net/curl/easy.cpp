/*
 * Wraps one libcurl handle together with the buffer curl writes its error text to. create yields a
 * handle with that buffer installed; the setters then configure it, perform runs the transfer, and
 * the getters read what curl recorded. Failures come back as values: a refused option through
 * check, a failed transfer through errorFor. After reset the options have to be set again.
 */
#include "net/curl/easy.hpp"

#include <cstring>
#include <utility>

#include "net/curl/error.hpp"
#include "net/curl/global.hpp"

namespace tw::net::curl {

// The settings in the braces have all been made, in order, before this runs; a refusal doesn't
// stop the ones after it, it just decides what is returned.
Status firstError(std::initializer_list<Status> results) {
    for (const Status& st : results)
        if (!st) return st;
    return {};
}

Result<Easy> Easy::create() {
    if (auto st = globalInit(); !st) return st.error();
    CURL* h = curl_easy_init();
    if (!h) return Error{"curl: cannot create a handle"};
    Easy easy(h, std::make_unique<char[]>(CURL_ERROR_SIZE));
    if (auto st = easy.reset(); !st) return st.error();
    return easy;
}

Easy::Easy(Easy&& o) noexcept : h_(std::exchange(o.h_, nullptr)), errors_(std::move(o.errors_)) {}

// Swapping leaves the old handle with o, whose destructor frees it, and makes self-assignment
// harmless.
Easy& Easy::operator=(Easy&& o) noexcept {
    std::swap(h_, o.h_);
    std::swap(errors_, o.errors_);
    return *this;
}

Easy::~Easy() {
    if (h_) curl_easy_cleanup(h_);
}

Status Easy::check(CURLcode rc, CURLoption option) const {
    if (rc == CURLE_OK) return {};
    // The lookup gives null for an id this libcurl doesn't know; the message then has the number.
    const curl_easyoption* info = curl_easy_option_by_id(option);
    std::string name = info && info->name ? info->name : std::to_string(int(option));
    return Error{"curl option " + name + ": " + curl_easy_strerror(rc)};
}

// curl_easy_setopt is variadic and reads its argument as the type the option expects, so the
// overloads fix that type: a plain int in place of a long could be misread.
Status Easy::setOption(CURLoption option, long value) {
    return check(curl_easy_setopt(h_, option, value), option);
}
Status Easy::setOption(CURLoption option, const char* value) {
    return check(curl_easy_setopt(h_, option, value), option);
}
Status Easy::setOption(CURLoption option, void* pointer) {
    return check(curl_easy_setopt(h_, option, pointer), option);
}
Status Easy::setOption(CURLoption option, const StringList& list) {
    return check(curl_easy_setopt(h_, option, list.get()), option);
}
Status Easy::setOption(CURLoption option, DataCallback fn) {
    return check(curl_easy_setopt(h_, option, fn), option);
}
Status Easy::setOption(CURLoption option, curl_opensocket_callback fn) {
    return check(curl_easy_setopt(h_, option, fn), option);
}
Status Easy::setOption(CURLoption option, curl_sockopt_callback fn) {
    return check(curl_easy_setopt(h_, option, fn), option);
}

Status Easy::useHttpOnThreads(RedirectSchemes redirects) {
    return firstError({
        setOption(CURLOPT_NOSIGNAL, 1L),
        setOption(CURLOPT_PROTOCOLS_STR, "http,https"),
        setOption(CURLOPT_REDIR_PROTOCOLS_STR,
                  redirects == RedirectSchemes::httpsOnly ? "https" : "http,https"),
    });
}

Status Easy::followRedirects(long max) {
    return firstError({setOption(CURLOPT_FOLLOWLOCATION, 1L), setOption(CURLOPT_MAXREDIRS, max)});
}

Status Easy::requireVerifiedTls() {
    return firstError({
        setOption(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2)),
        setOption(CURLOPT_SSL_VERIFYPEER, 1L),
        setOption(CURLOPT_SSL_VERIFYHOST, 2L),
    });
}

Status Easy::setUserAgent(std::string_view agent) {
    // The copy supplies the terminating zero a string_view may lack; it can die at once because
    // curl copies strings.
    return setOption(CURLOPT_USERAGENT, std::string(agent).c_str());
}

Status Easy::onHeader(DataCallback fn, void* user) {
    return firstError({setOption(CURLOPT_HEADERFUNCTION, fn), setOption(CURLOPT_HEADERDATA, user)});
}

Status Easy::onBody(DataCallback fn, void* user) {
    return firstError({setOption(CURLOPT_WRITEFUNCTION, fn), setOption(CURLOPT_WRITEDATA, user)});
}

// GET sets nothing, so an earlier HEAD or custom method stays in force until reset. HEAD goes
// through NOBODY because a custom HEAD would leave curl waiting for a body.
Status Easy::setMethod(const std::string& method) {
    if (method == "GET") return {};
    if (method == "HEAD") return setOption(CURLOPT_NOBODY, 1L);
    return setOption(CURLOPT_CUSTOMREQUEST, method.c_str());
}

Status Easy::setProxy(const std::string& proxy) {
    // An empty NOPROXY overrides the no_proxy environment variable, which could otherwise bypass
    // the proxy.
    return firstError({setOption(CURLOPT_PROXY, proxy.c_str()), setOption(CURLOPT_NOPROXY, "")});
}

Status Easy::onOpenSocket(curl_opensocket_callback fn, void* user) {
    return firstError(
        {setOption(CURLOPT_OPENSOCKETFUNCTION, fn), setOption(CURLOPT_OPENSOCKETDATA, user)});
}

Status Easy::onSocketOptions(curl_sockopt_callback fn, void* user) {
    return firstError(
        {setOption(CURLOPT_SOCKOPTFUNCTION, fn), setOption(CURLOPT_SOCKOPTDATA, user)});
}

Status Easy::tcpKeepAlive(std::chrono::seconds idle, std::chrono::seconds interval) {
    return firstError({
        setOption(CURLOPT_TCP_KEEPALIVE, 1L),
        setOption(CURLOPT_TCP_KEEPIDLE, long(idle.count())),
        setOption(CURLOPT_TCP_KEEPINTVL, long(interval.count())),
    });
}

Status Easy::setTimeout(std::chrono::milliseconds whole) {
    return setOption(CURLOPT_TIMEOUT_MS, long(whole.count()));
}

// Zero means curl's default limit, not none.
Status Easy::setConnectTimeout(std::chrono::milliseconds connect) {
    return setOption(CURLOPT_CONNECTTIMEOUT_MS, long(connect.count()));
}

Status Easy::perform() {
    // Clears text left by an earlier transfer, which errorFor would otherwise report when curl
    // writes none.
    errors_[0] = '\0';
    CURLcode rc = curl_easy_perform(h_);
    if (rc != CURLE_OK) return errorFor(rc);
    return {};
}

Status Easy::pause(int bitmask) {
    CURLcode rc = curl_easy_pause(h_, bitmask);
    if (rc != CURLE_OK) return errorFor(rc);
    return {};
}

Status Easy::reset() {
    // This forgets the error buffer too, so it is installed again below. The cast there picks the
    // void* overload; a char* would go to the one for strings.
    curl_easy_reset(h_);
    errors_[0] = '\0';
    return setOption(CURLOPT_ERRORBUFFER, static_cast<void*>(errors_.get()));
}

Error Easy::errorFor(CURLcode rc) const {
    return transferError(rc, errors_.get());
}

long Easy::responseCode() const {
    long code = 0;
    curl_easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

curl_socket_t Easy::activeSocket() const {
    curl_socket_t s = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(h_, CURLINFO_ACTIVESOCKET, &s) != CURLE_OK) return CURL_SOCKET_BAD;
    return s;
}

std::chrono::microseconds Easy::pretransferTime() const {
    curl_off_t t = 0;
    curl_easy_getinfo(h_, CURLINFO_PRETRANSFER_TIME_T, &t);
    return std::chrono::microseconds(t);
}

std::string Easy::effectiveUrl() const {
    char* url = nullptr;
    curl_easy_getinfo(h_, CURLINFO_EFFECTIVE_URL, &url);
    // Copied, since curl owns the text; a null pointer can't be made into a string.
    return url ? url : "";
}

}  // namespace tw::net::curl
