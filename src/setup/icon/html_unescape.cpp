/*
 * Turns the HTML character references in a text into UTF-8. Text between ampersands is copied as
 * it stands; at each ampersand a decoder either appends the replacement and reports the bytes it
 * used, or reports 0, and then the ampersand itself is kept. Either way the position moves
 * forward, so the scan ends. Output is never scanned again, so a reference that decodes to an
 * ampersand cannot start another one.
 */
#include "setup/icon/html_unescape.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/strings.hpp"

namespace tw::setup {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlnum(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Numeric references in 0x80-0x9F name Windows-1252 characters, as browsers read them.
constexpr std::uint32_t kC1Replacement[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The binary search relies on the table being sorted by name in byte order; an entry out of place
// could be missed. Case matters, and a name with ";" is a different entry from the one without.
const char* lookup(std::string_view name) {
    using detail::kNamedReferenceCount;
    using detail::kNamedReferences;
    const auto* end = kNamedReferences + kNamedReferenceCount;
    const auto* it = std::lower_bound(
        kNamedReferences, end, name,
        [](const detail::NamedReference& r, std::string_view n) { return r.name < n; });
    if (it != end && it->name == name) return it->value;
    return nullptr;
}

// Decodes the reference that starts with "&" at text[0]. Returns the number of
// bytes consumed, 0 when text does not start a reference.
std::size_t decodeOne(std::string_view text, std::string& out) {
    std::size_t i = 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        std::size_t digitsStart = i;
        std::uint32_t cp = 0;
        for (; i < text.size(); ++i) {
            int d = hex ? hexDigitValue(text[i]) : (isDigit(text[i]) ? text[i] - '0' : -1);
            if (d < 0) break;
            // Capping at one past the last code point keeps long digit runs from wrapping:
            // 0x110000 * 16 + 15 still fits in 32 bits, and the capped value ends as U+FFFD below.
            cp = std::min<std::uint32_t>(cp * (hex ? 16 : 10) + std::uint32_t(d), 0x110000);
        }
        if (i == digitsStart) return 0;
        if (i < text.size() && text[i] == ';') ++i;
        // For example, "&#150;" is 0x96, which picks entry 22, 0x2013, an en dash.
        if (cp >= 0x80 && cp <= 0x9F)
            cp = kC1Replacement[cp - 0x80];
        else if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            cp = 0xFFFD;
        appendUtf8(out, cp);
        return i;
    }
    while (i < text.size() && isAlnum(text[i])) ++i;
    if (i == 1) return 0;
    bool terminated = i < text.size() && text[i] == ';';
    if (terminated) {
        // The length i takes in the semicolon: for "&amp;" i is 4, the name looked up is "amp;"
        // and 5 bytes are used.
        if (const char* v = lookup(text.substr(1, i))) {
            out += v;
            return i + 1;
        }
    }
    if (const char* v = lookup(text.substr(1, i - 1))) {
        out += v;
        return i;
    }
    // Legacy names may run straight into following text ("&copy2024").
    std::size_t longest = std::min(i - 2, detail::kLongestUnterminatedName);
    // Longer names go first so that a short one cannot win over a longer match. The full run was
    // tried above, so "&copy2024" starts at no more than 7 characters, matches at "copy" and uses
    // 5 bytes, leaving "2024" as text.
    for (std::size_t len = longest; len >= 2; --len) {
        if (const char* v = lookup(text.substr(1, len))) {
            out += v;
            return len + 1;
        }
    }
    return 0;
}

}  // namespace

std::string htmlUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        std::size_t used = decodeOne(text.substr(amp), out);
        if (used == 0) {
            out += '&';
            used = 1;
        }
        pos = amp + used;
    }
    return out;
}

}  // namespace tw::setup
