/*
 * Turns a request header into a Request or the status to refuse it with. translateRequest makes
 * its checks first, on the target, path encoding, Host and transfer codings, and moves the strings
 * out of head only when all have passed.
 */
#include "http/wire_request.hpp"

#include <optional>

#include "core/strings.hpp"

namespace tw::http {

namespace {

struct TargetParts {
    std::string host;
    std::string rawPath;
    std::string rawQuery;
};

// Splits a request target (origin form, absolute form or "*") into its parts.
std::optional<TargetParts> splitTarget(std::string_view target) {
    TargetParts out;
    if (target == "*") {
        out.rawPath = "*";
        return out;
    }
    if (!target.empty() && target.front() != '/') {
        auto scheme = target.find("://");
        if (scheme == std::string_view::npos) return std::nullopt;
        // After the scheme, h:80/a?b=1 gives host h:80, rawPath /a and rawQuery b=1; h?b=1 has no
        // path and gets /.
        auto rest = target.substr(scheme + 3);
        auto slash = rest.find_first_of("/?");
        out.host = std::string(rest.substr(0, slash));
        target = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
        if (!target.empty() && target.front() == '?') {
            out.rawPath = "/";
            out.rawQuery = std::string(target.substr(1));
            return out;
        }
    }
    auto q = target.find('?');
    out.rawPath = std::string(target.substr(0, q));
    if (q != std::string_view::npos) out.rawQuery = std::string(target.substr(q + 1));
    return out;
}

// The status for a request body's transfer codings: 0 when there are none
// or only chunked; chunked is the only one we decode.
int transferCodingRefusal(const Headers& headers) {
    int chunked = 0;
    bool other = false;
    for (const auto& value : headers.all("Transfer-Encoding")) {
        for (std::string_view piece : splitAt(value, ',')) {
            auto coding = trimSpace(piece);
            if (coding.empty()) continue;
            if (iequals(coding, "chunked")) {
                ++chunked;
            } else {
                other = true;
            }
        }
    }
    // An unknown coding outranks a repeated chunked: "gzip, chunked" gives 501, "chunked, chunked"
    // gives 400. Codings are counted across all of the header's lines.
    if (other) return 501;
    return chunked > 1 ? 400 : 0;
}

}  // namespace

std::variant<Request, Refusal> translateRequest(WireHead head) {
    auto parts = splitTarget(head.target);
    if (!parts) return Refusal{400};
    auto decoded = percentDecode(parts->rawPath, false);
    if (!decoded) return Refusal{400};
    auto hosts = head.headers.all("Host");
    if (hosts.size() > 1) return Refusal{400};
    // HTTP/1.1 needs a host from either the target or the header; HTTP/1.0 may name none, and host
    // then stays empty.
    if (head.version == 11 && hosts.empty() && parts->host.empty()) return Refusal{400};
    if (int status = transferCodingRefusal(head.headers)) return Refusal{status};

    Request req;
    req.method = std::move(head.method);
    req.target = std::move(head.target);
    req.versionMinor = int(head.version % 10);
    // The host in an absolute target wins over the Host header.
    req.host = !parts->host.empty() ? parts->host : (hosts.empty() ? "" : hosts.front());
    req.path = std::move(*decoded);
    // rawPath is kept just when decoding changed something: /a%20b gives path "/a b" and rawPath
    // /a%20b, while /a leaves rawPath empty.
    if (parts->rawPath != req.path) req.rawPath = std::move(parts->rawPath);
    req.rawQuery = std::move(parts->rawQuery);
    req.headers = std::move(head.headers);
    req.remoteAddress = std::move(head.remoteAddress);
    return req;
}

}  // namespace tw::http
