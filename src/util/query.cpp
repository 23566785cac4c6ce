/*
 * Parses and escapes form-encoded query strings. Both lookups go through parseQuery, so they
 * decode the whole query on each call and see the pairs it keeps, in their original order.
 */
#include "util/query.hpp"

namespace tw {

QueryPairs parseQuery(std::string_view raw) {
    QueryPairs out;
    for (std::string_view part : splitAt(raw, '&')) {
        if (part.empty() || part.find(';') != std::string_view::npos) continue;
        auto eq = part.find('=');
        // "a=b=c" gives key "a" and value "b=c"; a part without "=" is all key, with an empty
        // value.
        std::string_view k = part.substr(0, eq);
        std::string_view v =
            eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
        auto dk = percentDecode(k, true);
        auto dv = percentDecode(v, true);
        if (!dk || !dv) continue;
        out.emplace_back(std::move(*dk), std::move(*dv));
    }
    return out;
}

std::optional<std::string> queryFirst(std::string_view raw, std::string_view key) {
    for (auto& [k, v] : parseQuery(raw))
        if (k == key) return v;
    return std::nullopt;
}

std::string queryValue(std::string_view raw, std::string_view key) {
    return queryFirst(raw, key).value_or("");
}

std::string queryEscape(std::string_view s) {
    static constexpr ByteSet keep = kAsciiAlnum | ByteSet("-_.~");
    return percentEncode(s, keep, true);
}

}  // namespace tw
