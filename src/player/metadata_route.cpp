#include "player/metadata_route.hpp"

#include "core/strings.hpp"

namespace tw::player {

namespace {

void appendEscaped(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    // Titles are UTF-8 by construction; anything else is replaced rather
    // than written out as invalid JSON.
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

}  // namespace

std::string titleJson(std::string_view title) {
    std::string out = "{\"title\":\"";
    appendEscaped(out, title);
    out += "\"}\n";
    return out;
}

http::Handler metadataRoute(const NowPlaying& store) {
    return [&store](http::ResponseWriter& w, http::Request& r) {
        trackInfo info = store.lookup(r.query("id"));
        w.header().set("Content-Type", "application/json");
        w.header().set("Cache-Control", "no-store");
        (void)w.write(titleJson(info.Title));
    };
}

}  // namespace tw::player
