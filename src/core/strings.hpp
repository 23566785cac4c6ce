#pragma once
// Small ASCII text helpers.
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

}  // namespace tw
