/*
 * Checks which proxy a URL gets from a given set of environment variables. `envOf` feeds a map
 * through the lookup callback of `proxyFromEnv`, so the machine's real environment plays no part.
 * `proxyOf` then parses the URL and asks `proxyFor`, where an empty string means a direct
 * connection.
 */
#include <gtest/gtest.h>

#include <map>

#include "net/proxy_env.hpp"

namespace tw::net {
namespace {

ProxyEnv envOf(std::map<std::string, std::string> vars) {
    // The callback owns the map, so the `c_str()` pointers it returns stay valid as long as the
    // callback itself lives. An unset variable is null, as with `getenv`, while one set to nothing
    // is an empty string.
    return proxyFromEnv([vars = std::move(vars)](const char* name) -> const char* {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    });
}

std::string proxyOf(const ProxyEnv& env, const char* url) {
    auto u = validURL(url);
    EXPECT_TRUE(u.ok()) << url;
    // "?" equals no expected proxy in the table, so a bad URL fails its case without dereferencing
    // a failed result.
    return u ? proxyFor(env, *u) : "?";
}

TEST(NetProxyEnv, TakesOnlyTheThreeVariablesInEitherCase) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        const char* url;
        const char* proxy;
    } cases[] = {
        {"none", {}, "http://dir.example/", ""},
        {"upper http",
         {{"HTTP_PROXY", "http://p.example:3128"}},
         "http://dir.example/",
         "http://p.example:3128"},
        {"lower http",
         {{"http_proxy", "p.example:3128"}},
         "http://dir.example/",
         "http://p.example:3128"},
        {"upper wins",
         {{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:2"}},
         "http://dir.example/",
         "http://up:1"},
        {"empty upper falls back",
         {{"HTTP_PROXY", ""}, {"http_proxy", "http://low:2"}},
         "http://dir.example/",
         "http://low:2"},
        {"https uses HTTPS_PROXY",
         {{"HTTPS_PROXY", "http://s:1"}, {"HTTP_PROXY", "http://h:2"}},
         "https://dir.example/",
         "http://s:1"},
        {"https without HTTPS_PROXY", {{"HTTP_PROXY", "http://h:2"}}, "https://dir.example/", ""},
        {"lower https", {{"https_proxy", "http://s:1"}}, "https://dir.example/", "http://s:1"},
        {"ALL_PROXY ignored",
         {{"ALL_PROXY", "http://a:1"}, {"all_proxy", "http://a:1"}},
         "http://dir.example/",
         ""},
        {"loopback direct", {{"HTTP_PROXY", "http://h:2"}}, "http://127.0.0.1:8080/", ""},
        {"localhost direct", {{"HTTP_PROXY", "http://h:2"}}, "http://localhost/", ""},
        {"ipv6 loopback direct", {{"HTTP_PROXY", "http://h:2"}}, "http://[::1]/", ""},
        {"no_proxy star",
         {{"HTTP_PROXY", "http://h:2"}, {"NO_PROXY", "*"}},
         "http://dir.example/",
         ""},
        {"no_proxy domain",
         {{"HTTP_PROXY", "http://h:2"}, {"no_proxy", "example"}},
         "http://dir.example/",
         ""},
        {"no_proxy exact",
         {{"HTTP_PROXY", "http://h:2"}, {"NO_PROXY", "dir.example"}},
         "http://DIR.example/",
         ""},
        {"no_proxy dot",
         {{"HTTP_PROXY", "http://h:2"}, {"NO_PROXY", ".example"}},
         "http://dir.example/",
         ""},
        {"no_proxy other",
         {{"HTTP_PROXY", "http://h:2"}, {"NO_PROXY", "other.example, x"}},
         "http://dir.example/",
         "http://h:2"},
        {"no_proxy suffix is not a match",
         {{"HTTP_PROXY", "http://h:2"}, {"NO_PROXY", "ir.example"}},
         "http://dir.example/",
         "http://h:2"},
        {"no_proxy port",
         {{"HTTP_PROXY", "http://h:2"}, {"NO_PROXY", "dir.example:8080"}},
         "http://dir.example:8080/",
         ""},
        {"no_proxy other port",
         {{"HTTP_PROXY", "http://h:2"}, {"NO_PROXY", "dir.example:8080"}},
         "http://dir.example/",
         "http://h:2"},
        {"no_proxy cidr",
         {{"HTTP_PROXY", "http://h:2"}, {"NO_PROXY", "10.0.0.0/8"}},
         "http://10.1.2.3/",
         ""},
        {"no_proxy ip",
         {{"HTTP_PROXY", "http://h:2"}, {"NO_PROXY", "203.0.113.9"}},
         "http://203.0.113.9/",
         ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own `ProxyEnv`, so no variable carries over from the case before.
        EXPECT_EQ(proxyOf(envOf(c.vars), c.url), c.proxy);
    }
}

}  // namespace
}  // namespace tw::net
