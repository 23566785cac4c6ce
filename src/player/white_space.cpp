/*
 * Trims whole code points rather than bytes and returns a view into the caller's text, so that
 * text must outlive the result. The full trim runs the left trim first, then takes characters off
 * the end until one is not white space or does not decode.
 */
#include "player/white_space.hpp"

#include "core/strings.hpp"

namespace tw::player {

namespace {

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Length of the well-formed sequence that ends s, or 0.
std::size_t decodeLast(std::string_view s, char32_t& out) {
    // Tries the last 1 to 4 bytes. For a final no-break space, C2 A0, the lone A0 does not decode,
    // and the two bytes together do.
    for (std::size_t n = 1; n <= 4 && n <= s.size(); ++n) {
        if (utf8Sequence(s.substr(s.size() - n), out) == n) return n;
    }
    return 0;
}

}  // namespace

std::string_view trimUnicodeSpaceLeft(std::string_view s) {
    char32_t c;
    while (std::size_t n = utf8Sequence(s, c)) {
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

}  // namespace tw::player
