/*
 * Turns a song title into a file name, and a file name into a download header. Both walk the text
 * through codePoints, so decisions fall on whole characters and malformed bytes reach them as
 * U+FFFD. songFileName works in a fixed order: replace and collapse, trim, shorten, fall back to a
 * default, then sidestep device names.
 */
#include "player/capture/file_name.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "core/strings.hpp"
#include "util/media_type.hpp"

namespace tw::player::capture {

namespace {

constexpr std::size_t kLongestBase = 100;

// Splits UTF-8 text into code points with their bytes; a byte that starts no
// valid sequence stands alone as U+FFFD.
struct CodePoint {
    char32_t value;
    std::string_view bytes;
};

// The views in the result point into s, or into a literal for malformed bytes, so s has to outlive
// them.
std::vector<CodePoint> codePoints(std::string_view s) {
    std::vector<CodePoint> out;
    for (std::size_t i = 0; i < s.size();) {
        char32_t v;
        std::size_t len = utf8Sequence(s.substr(i), v);
        if (len == 0) {
            out.push_back({0xFFFD, "\xEF\xBF\xBD"});
            ++i;
            continue;
        }
        out.push_back({v, s.substr(i, len)});
        i += len;
    }
    return out;
}

bool unsafe(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // control characters
    // Direction marks and overrides can make a name read as another extension.
    if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return true;
    switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return false;
    }
}

bool reservedOnWindows(std::string_view base) {
    // A device name counts even with an extension or spaces before the dot: "aux .live" gives the
    // stem "AUX" and is caught.
    std::string stem(base.substr(0, base.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (auto& ch : stem) ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

void trimSpacesAndDots(std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '.')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '.')) --e;
    s = s.substr(b, e - b);
}

}  // namespace

std::string extensionFor(std::string_view mediaType) {
    // The count has to match the entries: one set too high adds empty pairs, and an empty type
    // would then match and get no extension instead of ".bin".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kTypes = {{
        {"audio/mpeg", ".mp3"},   {"audio/mp3", ".mp3"},       {"audio/mpeg3", ".mp3"},
        {"audio/x-mpeg", ".mp3"}, {"audio/x-mp3", ".mp3"},     {"audio/aac", ".aac"},
        {"audio/aacp", ".aac"},   {"audio/x-aac", ".aac"},     {"audio/x-aacp", ".aac"},
        {"audio/ogg", ".ogg"},    {"application/ogg", ".ogg"}, {"audio/vorbis", ".ogg"},
        {"audio/opus", ".opus"},  {"audio/flac", ".flac"},     {"audio/x-flac", ".flac"},
        {"audio/wav", ".wav"},    {"audio/x-wav", ".wav"},     {"audio/wave", ".wav"},
        {"audio/webm", ".webm"},  {"audio/mp4", ".m4a"},       {"audio/x-m4a", ".m4a"},
    }};
    std::string t = parseMediaType(mediaType);
    for (const auto& [type, ext] : kTypes)
        if (t == type) return std::string(ext);
    return ".bin";
}

std::string songFileName(std::string_view title, std::string_view extension) {
    std::string base;
    for (const auto& cp : codePoints(title)) {
        if (unsafe(cp.value)) {
            base += '_';
        } else if (cp.value == ' ' || cp.value == 0xA0 || cp.value == 0x3000) {
            // No space is added first or after another, so a run mixing plain, no-break and
            // ideographic spaces leaves one.
            if (!base.empty() && base.back() != ' ') base += ' ';
        } else {
            base.append(cp.bytes);
        }
    }
    trimSpacesAndDots(base);
    if (base.size() > kLongestBase) {
        // Cut on a code point boundary.
        std::size_t cut = kLongestBase;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        // base[cut] is the first byte dropped and starts a character: a three-byte one at bytes 98
        // to 100 goes whole and leaves 98 bytes.
        base.resize(cut);
        // The cut can expose a space or dot that stood inside the title.
        trimSpacesAndDots(base);
    }
    if (base.empty()) base = "song";
    // This comes after trimming, which can itself bring out a device name: ". nul" becomes "nul",
    // then "_nul".
    if (reservedOnWindows(base)) base.insert(0, "_");
    return base + std::string(extension);
}

std::string attachmentHeader(std::string_view fileName) {
    std::string fallback;
    // Quotes and backslashes would end or escape the quoted string. A two-byte letter gives one
    // "_" here, while percentEncode below gets the name's own bytes.
    for (const auto& cp : codePoints(fileName))
        fallback += cp.value < 0x80 && cp.value != '%' && cp.value != '"' && cp.value != '\\'
                        ? char(cp.value)
                        : '_';
    static constexpr ByteSet plain = kAsciiAlnum | ByteSet("!#$&+-.^_`|~");
    std::string encoded = percentEncode(fileName, plain);
    return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace tw::player::capture
