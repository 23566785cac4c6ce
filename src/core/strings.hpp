#pragma once
// Small text helpers: ASCII case and trimming, hex digits, percent-encoding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
// The value of one hex digit (either case), or -1.
int hexDigitValue(char c);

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

}  // namespace tw
