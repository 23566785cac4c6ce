/*
 * Implements the text helpers as byte-wise passes that do not consult the locale. The escaping
 * functions build a new string, whereas trimSpace() and splitAt() return views into their
 * argument, so the caller must keep that text alive. The UTF-8 part rests on utf8Sequence(), which
 * validUtf8() calls repeatedly to step through a string; appendUtf8() goes the other way, from
 * code point to bytes.
 */
#include "core/strings.hpp"

namespace tw {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

std::string toLower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = asciiLower(c);
    return out;
}

bool startsWith(std::string_view s, std::string_view p) {
    // substr clamps the length, so an s shorter than p compares unequal rather than reading past
    // its end.
    return s.substr(0, p.size()) == p;
}

bool endsWith(std::string_view s, std::string_view p) {
    // The size test must come first, or the unsigned subtraction would wrap around.
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string_view trimSpace(std::string_view s) {
    auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && sp(s.front())) s.remove_prefix(1);
    while (!s.empty() && sp(s.back())) s.remove_suffix(1);
    return s;
}

std::string hexLower(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so that bytes from 0x80 up give an index of 0 to 15 after the shift; 0xAF becomes
    // "af".
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::vector<std::string_view> splitAt(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t end = s.find(sep);
        out.push_back(s.substr(0, end));
        if (end == std::string_view::npos) return out;
        // Skips the separator as well; if it was the last byte, s is now empty and the next round
        // adds one final empty piece.
        s.remove_prefix(end + 1);
    }
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string escapeChars(std::string_view s, std::initializer_list<CharEscape> escapes) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const CharEscape* hit = nullptr;
        for (const auto& e : escapes)
            if (e.c == c) {
                hit = &e;
                // The first matching entry wins if escapes lists a byte twice.
                break;
            }
        if (hit)
            out.append(hit->text);
        else
            out.push_back(c);
    }
    return out;
}

std::string percentEncode(std::string_view s, const ByteSet& keep, bool plusForSpace) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        // Checked before the space rule, so a space in keep stays a space even with plusForSpace.
        if (keep.has(c)) {
            out.push_back(char(c));
        } else if (c == ' ' && plusForSpace) {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // Both digits must lie inside s: for "%4", 0 + 2 >= 2 rejects it, while "%41" passes
            // with 2 < 3.
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = hexDigitValue(s[i + 1]), lo = hexDigitValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(char(hi * 16 + lo));
            // The loop's own ++i then steps over the last of the three bytes.
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The lead byte fixes the length n, its payload bits v and the smallest code point min that needs
// that length. cp is written only on success.
std::size_t utf8Sequence(std::string_view s, char32_t& cp) {
    if (s.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t n;
    char32_t v, min;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, v = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, v = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, v = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        v = (v << 6) | (b(i) & 0x3F);
    }
    // Some bad values pass the lead-byte test: E0 80 80 decodes to 0, below min 0x800, and ED A0
    // 80 to the surrogate 0xD800.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    cp = v;
    return n;
}

bool validUtf8(std::string_view s) {
    char32_t c;
    while (!s.empty()) {
        std::size_t n = utf8Sequence(s, c);
        // s is not empty here, so 0 can only mean a malformed sequence.
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

// The ranges mirror the min values in utf8Sequence(), so the shortest form is chosen: 0x20AC
// becomes E2 82 AC. Surrogates are not rejected, so the caller must keep them out.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace tw
