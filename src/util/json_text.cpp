#include "util/json_text.hpp"

#include <boost/json.hpp>

#include "core/strings.hpp"

namespace tw {

namespace {

// Documents nest deeper than Boost.JSON's default of 32 in practice; the
// parser keeps its own stack, so a generous bound costs nothing.
constexpr std::size_t kMaxDepth = 10000;

bool parseKind(std::string_view text, boost::json::kind* kind) {
    boost::json::parse_options opts;
    opts.max_depth = kMaxDepth;
    // A stray byte in one station name must not sink a whole answer; the
    // browser decodes such bytes with replacement characters anyway.
    opts.allow_invalid_utf8 = true;
    boost::json::monotonic_resource mr;
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(text, ec, &mr, opts);
    if (ec) return false;
    if (kind) *kind = v.kind();
    return true;
}

}  // namespace

bool validJSON(std::string_view text) {
    return parseKind(text, nullptr);
}

bool jsonObject(std::string_view text) {
    boost::json::kind k{};
    return parseKind(text, &k) && k == boost::json::kind::object;
}

void appendJsonEscaped(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    // Texts are meant to be UTF-8; anything else is replaced rather than
    // written out as invalid JSON.
    std::string fixed;
    if (!validUtf8(s)) {
        for (unsigned char c : s) {
            if (c < 0x80)
                fixed.push_back(char(c));
            else
                fixed += "\xEF\xBF\xBD";
        }
        s = fixed;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '<':
                out += "\\u003c";
                continue;
            case '>':
                out += "\\u003e";
                continue;
            case '&':
                out += "\\u0026";
                continue;
            default:
                break;
        }
        if (c < 0x20) {
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else if (c == 0xE2 && i + 2 < s.size() && s[i + 1] == '\x80' &&
                   (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
            out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out.push_back(char(c));
        }
    }
}

}  // namespace tw
