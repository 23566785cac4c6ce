/*
 * Chooses the proxy for a URL from environment settings, which proxyFromEnv gathers through a
 * lookup the caller supplies. proxyFor takes the proxy for the URL's scheme, then drops it for
 * loopback hosts and for hosts a NO_PROXY entry covers; an empty result means no proxy. Host and
 * entries are lowercased first, because entryMatches compares exactly.
 */
#include "net/proxy_env.hpp"

#include <vector>

#include "core/strings.hpp"
#include "net/safe_dial.hpp"

namespace tw::net {

namespace {

std::string firstSet(const std::function<const char*(const char*)>& getenv, const char* upper,
                     const char* lower) {
    for (const char* name : {upper, lower}) {
        const char* v = getenv(name);
        // A variable set to nothing counts as unset, so the lowercase name still gets its turn.
        if (v && *v) return v;
    }
    return "";
}

bool inCidr(const IpBytes& ip, const IpBytes& net, int bits) {
    if (ip.size() != net.size() || bits < 0 || bits > int(ip.size() * 8)) return false;
    for (int i = 0; i < bits; ++i) {
        int byte = i / 8, mask = 0x80 >> (i % 8);
        if ((ip[byte] & mask) != (net[byte] & mask)) return false;
    }
    return true;
}

// One NO_PROXY entry against host and port: "*", an IP, a CIDR block, or a
// domain that also covers its subdomains ("example.com", ".example.com",
// "*.example.com"), each optionally with ":port".
bool entryMatches(std::string entry, const std::string& host, const std::string& port,
                  const std::optional<IpBytes>& ip) {
    if (entry == "*") return true;
    if (auto slash = entry.find('/'); slash != std::string::npos) {
        auto net = parseIP(entry.substr(0, slash));
        std::string bits = entry.substr(slash + 1);
        // At most three digits keep stoi in range; inCidr refuses a prefix longer than the
        // address.
        if (!net || !ip || bits.empty() || bits.size() > 3 ||
            bits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        return inCidr(*ip, *net, std::stoi(bits));
    }
    std::string ehost = entry, eport;
    if (auto hp = splitHostPort(entry)) {
        ehost = hp->host;
        eport = hp->port;
    } else if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
        ehost = entry.substr(1, entry.size() - 2);
    }
    if (!eport.empty() && eport != port) return false;
    // An IP entry is compared by its bytes and never as a domain suffix.
    if (auto eip = parseIP(ehost)) return ip && *eip == *ip;
    if (ehost.empty()) return false;
    if (startsWith(ehost, "*.")) ehost.erase(0, 1);
    // With a leading dot only subdomains match: .example.com covers a.example.com but not
    // example.com itself.
    if (ehost.front() == '.') return endsWith(host, ehost);
    // The added dot keeps notexample.com from matching example.com.
    return host == ehost || endsWith(host, "." + ehost);
}

bool isLoopback(const IpBytes& ip) {
    static const IpBytes v6 = *parseIP("::1");
    static const IpBytes mapped = *parseIP("::ffff:127.0.0.0");
    if (ip.size() == 4) return ip[0] == 127;
    // 104 bits are the 96-bit ::ffff: prefix plus the first IPv4 byte, 127.
    return ip == v6 || inCidr(ip, mapped, 104);
}

}  // namespace

ProxyEnv proxyFromEnv(const std::function<const char*(const char*)>& getenv) {
    ProxyEnv env;
    env.http = firstSet(getenv, "HTTP_PROXY", "http_proxy");
    env.https = firstSet(getenv, "HTTPS_PROXY", "https_proxy");
    env.noProxy = firstSet(getenv, "NO_PROXY", "no_proxy");
    return env;
}

std::string proxyFor(const ProxyEnv& env, const ParsedUrl& url) {
    std::string proxy = url.scheme == "https" ? env.https : env.http;
    if (proxy.empty()) return "";
    std::string host = toLower(url.host);
    // Filled in so that an entry such as example.com:443 also matches an https URL that names no
    // port.
    std::string port = url.port.empty() ? (url.scheme == "https" ? "443" : "80") : url.port;
    auto ip = parseIP(host);
    if (host == "localhost" || (ip && isLoopback(*ip))) return "";
    for (std::string_view piece : splitAt(env.noProxy, ',')) {
        std::string entry = toLower(trimSpace(piece));
        if (!entry.empty() && entryMatches(entry, host, port, ip)) return "";
    }
    if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
    return proxy;
}

}  // namespace tw::net
