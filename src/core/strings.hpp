#pragma once
// Small text helpers: ASCII case and trimming, hex digits, percent-encoding
// and UTF-8 sequences.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
bool iequals(std::string_view a, std::string_view b);
std::string toLower(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
// Trims ASCII space, tab, CR and LF.
std::string_view trimSpace(std::string_view s);
std::string hexLower(std::string_view bytes);
// The pieces of s between the separators, empty ones included: "a,,b" is
// three pieces, "" one empty piece.
std::vector<std::string_view> splitAt(std::string_view s, char sep);
// The value of one hex digit (either case), or -1.
int hexDigitValue(char c);

// One byte and the text an escaper writes in its place.
struct CharEscape {
    char c;
    std::string_view text;
};
// s with each byte that escapes names replaced by its text; every other byte
// stays.
std::string escapeChars(std::string_view s, std::initializer_list<CharEscape> escapes);

// A set of byte values: the bytes an escaper writes as they are.
class ByteSet {
  public:
    constexpr ByteSet() = default;
    constexpr explicit ByteSet(std::string_view bytes) {
        for (char c : bytes) add(static_cast<unsigned char>(c));
    }
    constexpr ByteSet& add(unsigned char c) {
        bits_[c >> 6] |= std::uint64_t{1} << (c & 63);
        return *this;
    }
    constexpr ByteSet& addRange(unsigned char first, unsigned char last) {
        for (unsigned c = first; c <= last; ++c) add(static_cast<unsigned char>(c));
        return *this;
    }
    constexpr bool has(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
    constexpr ByteSet operator|(const ByteSet& o) const {
        ByteSet out;
        for (std::size_t i = 0; i < bits_.size(); ++i) out.bits_[i] = bits_[i] | o.bits_[i];
        return out;
    }
    constexpr ByteSet operator~() const {
        ByteSet out;
        for (std::size_t i = 0; i < bits_.size(); ++i) out.bits_[i] = ~bits_[i];
        return out;
    }

  private:
    std::array<std::uint64_t, 4> bits_{};
};

// ASCII letters and digits.
inline constexpr ByteSet kAsciiAlnum =
    ByteSet().addRange('a', 'z').addRange('A', 'Z').addRange('0', '9');

// Every byte outside keep becomes %XX with upper-case hex digits; with
// plusForSpace a space not in keep becomes "+" instead.
std::string percentEncode(std::string_view s, const ByteSet& keep, bool plusForSpace = false);
// Decodes %XX and, when plusIsSpace, "+"; nullopt on a malformed escape.
std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace);

// Decodes the well-formed UTF-8 sequence that s begins with into cp and
// returns its length; 0 when s is empty or begins otherwise (a stray or
// missing continuation byte, an overlong form, a surrogate, a code point
// above U+10FFFF).
std::size_t utf8Sequence(std::string_view s, char32_t& cp);
// True when s is well-formed UTF-8 throughout.
bool validUtf8(std::string_view s);
// Appends the UTF-8 bytes of cp (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t cp);

}  // namespace tw
