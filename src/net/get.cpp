/*
 * Sends a GET with the program's User-Agent, turning down a URL that validURL rejects before the
 * client is called.
 */
#include "net/client.hpp"

namespace tw::net {

Result<ResponsePtr> get(const Context& ctx, Client& client, std::string_view url) {
    auto parsed = validURL(url);
    if (!parsed) return parsed.error();
    OutRequest req;
    req.method = "GET";
    req.url = std::string(url);
    req.headers.set("User-Agent", kUserAgent);
    return client.send(ctx, req);
}

}  // namespace tw::net
