// Outbound address checks: URL validity, public addresses and the proxy
// environment.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/client.hpp"
#include "net/proxy_env.hpp"

// Results are discarded, since the harness looks only for crashes, and 0 tells the fuzzer that the
// run ended normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto url = tw::net::validURL(in);
    // The size tests keep both pointer ranges inside data; inputs of 16 bytes or more are tried in
    // both lengths.
    if (size >= 4) (void)tw::net::publicIP(tw::net::IpBytes(data, data + 4));
    if (size >= 16) (void)tw::net::publicIP(tw::net::IpBytes(data, data + 16));

    // Three variables cut from the input: http_proxy, https_proxy, no_proxy.
    std::string parts[3];
    std::size_t at = 0;
    for (auto& p : parts) {
        auto nl = in.find('\n', at);
        p = std::string(in.substr(at, nl == std::string_view::npos ? nl : nl - at));
        // With no newline left, at becomes in.size(), where substr still yields an empty string
        // instead of throwing: "a\nb" gives "a", "b" and "".
        at = nl == std::string_view::npos ? in.size() : nl + 1;
    }
    auto env = tw::net::proxyFromEnv([&](const char* name) -> const char* {
        std::string_view n(name);
        if (n == "http_proxy" || n == "HTTP_PROXY") return parts[0].c_str();
        if (n == "https_proxy" || n == "HTTPS_PROXY") return parts[1].c_str();
        if (n == "no_proxy" || n == "NO_PROXY") return parts[2].c_str();
        return nullptr;
    });
    if (url) (void)tw::net::proxyFor(env, *url);
    // A fixed URL exercises proxyFor on the fuzzed variables even when the input is no valid URL.
    if (auto fixed = tw::net::validURL("https://radio.example:8443/x")) {
        (void)tw::net::proxyFor(env, *fixed);
    }
    return 0;
}
