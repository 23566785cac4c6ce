#include "util/query.hpp"

namespace tw {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(char(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

QueryPairs parseQuery(std::string_view raw) {
    QueryPairs out;
    while (!raw.empty()) {
        auto amp = raw.find('&');
        std::string_view part = raw.substr(0, amp);
        raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
        if (part.empty() || part.find(';') != std::string_view::npos) continue;
        auto eq = part.find('=');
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
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace tw
