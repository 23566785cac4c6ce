#include "player/white_space.hpp"

namespace tw::player {

namespace {

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes one well-formed UTF-8 sequence at the start of s; its length, or 0.
std::size_t decode(std::string_view s, char32_t& out) {
    if (s.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c < 0x80) {
        out = c;
        return 1;
    }
    std::size_t n;
    char32_t cp, min;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return n;
}

// Length of the well-formed sequence that ends s, or 0.
std::size_t decodeLast(std::string_view s, char32_t& out) {
    for (std::size_t n = 1; n <= 4 && n <= s.size(); ++n) {
        if (decode(s.substr(s.size() - n), out) == n) return n;
    }
    return 0;
}

}  // namespace

std::string_view trimUnicodeSpaceLeft(std::string_view s) {
    char32_t c;
    while (std::size_t n = decode(s, c)) {
        if (!isWhiteSpace(c)) break;
        s.remove_prefix(n);
    }
    return s;
}

std::string_view trimUnicodeSpace(std::string_view s) {
    s = trimUnicodeSpaceLeft(s);
    char32_t c;
    while (std::size_t n = decodeLast(s, c)) {
        if (!isWhiteSpace(c)) break;
        s.remove_suffix(n);
    }
    return s;
}

bool validUtf8(std::string_view s) {
    char32_t c;
    while (!s.empty()) {
        std::size_t n = decode(s, c);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

}  // namespace tw::player
