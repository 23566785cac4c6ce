/*
 * Fetches a directory path from the first mirror that gives a usable answer, remembering the
 * latest failure as it moves on. With no mirrors configured, the initial notFound error is
 * returned.
 */
#include "player/directory_api.hpp"

#include "core/io.hpp"
#include "net/client.hpp"
#include "util/json_text.hpp"

namespace tw::player {

Result<std::string> api(const Services& services, const Context& ctx, std::string_view path) {
    Error last{ErrorKind::notFound, "no directory mirror"};
    for (const auto& base : services.mirrors) {
        if (ctx.cancelled()) return net::cancelledError();
        auto resp = net::get(ctx, services.directoryClient, base + std::string(path));
        if (!resp) {
            last = resp.error();
            continue;
        }
        int status = (*resp)->status;
        LimitedRead body = limited((*resp)->body(), kDirectoryLimit);
        // Status and body are taken out first, since the response is gone after this.
        resp->reset();  // closes the body before the next mirror is tried
        if (status == 200 && !body.error && validJSON(body.bytes)) return std::move(body.bytes);
        // Also reached by a 200 whose body is not valid JSON, which then reads "Directory response
        // 200".
        last = Error{ErrorKind::protocol, "Directory response " + std::to_string(status)};
    }
    return last;
}

}  // namespace tw::player
