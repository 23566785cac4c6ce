/*
 * Reduces a Content-Type value to its lower-cased type by walking it with small consumers. Each
 * takes a view by reference and cuts off the front what it has read, so the caller continues from
 * the remainder. The text before the first semicolon is checked as the type; the parameters after
 * it are parsed just to find repeated names, and their values are dropped.
 */
#include "util/media_type.hpp"

#include <set>

#include "core/strings.hpp"

namespace tw {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trimLeft(s);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool isTSpecial(char c) {
    return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos;
}

bool isTokenChar(char c) {
    auto u = static_cast<unsigned char>(c);
    // Space, control characters, DEL and bytes from 0x80 up all end a token.
    return u > 0x20 && u < 0x7f && !isTSpecial(c);
}

// Splits the leading token off s.
std::string_view consumeToken(std::string_view& s) {
    std::size_t n = 0;
    while (n < s.size() && isTokenChar(s[n])) ++n;
    auto token = s.substr(0, n);
    s.remove_prefix(n);
    return token;
}

// A token or a quoted string; false when neither is there.
bool consumeValue(std::string_view& s, std::string& value) {
    if (s.empty()) return false;
    if (s.front() != '"') {
        auto token = consumeToken(s);
        value.assign(token);
        return !token.empty();
    }
    value.clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        // A backslash escapes just the special characters: \" yields a quote, while the one in
        // "C:\dir" stays as an ordinary character because d is not special.
        if (c == '\\' && i + 1 < s.size() && isTSpecial(s[i + 1])) {
            value.push_back(s[++i]);
        } else if (c == '\r' || c == '\n') {
            return false;
        } else {
            value.push_back(c);
        }
    }
    return false;  // no closing quote
}

// "; name=value" at the start of s; on success s moves past it.
bool consumeParam(std::string_view& s, std::string& name) {
    // Parsing works on a copy, so a failure at any later step leaves the caller's s where it was.
    std::string_view rest = trimLeft(s);
    if (rest.empty() || rest.front() != ';') return false;
    rest = trimLeft(rest.substr(1));
    auto token = consumeToken(rest);
    if (token.empty()) return false;
    rest = trimLeft(rest);
    if (rest.empty() || rest.front() != '=') return false;
    rest = trimLeft(rest.substr(1));
    std::string value;
    if (!consumeValue(rest, value)) return false;
    // Lower-casing here lets parseMediaType catch "a=1; A=2" as a repeat.
    name = toLower(token);
    s = rest;
    return true;
}

bool validType(std::string_view t) {
    auto rest = t;
    if (consumeToken(rest).empty()) return false;
    if (rest.empty()) return true;  // a bare type parses; callers decide whether it is enough
    if (rest.front() != '/') return false;
    rest.remove_prefix(1);
    if (consumeToken(rest).empty()) return false;
    return rest.empty();
}

}  // namespace

std::string parseMediaType(std::string_view value) {
    auto semi = value.find(';');
    // Without a semicolon semi is npos, and substr then takes the whole value.
    std::string type = toLower(trim(value.substr(0, semi)));
    if (!validType(type)) return {};
    if (semi == std::string_view::npos) return type;

    std::string_view rest = value.substr(semi);
    std::set<std::string> names;
    // Each successful consumeParam removes at least the semicolon, so the loop ends. For
    // "text/html;" the lone semicolon has no name after it, the loop breaks and "text/html" is
    // returned.
    while (!(rest = trimLeft(rest)).empty()) {
        std::string name;
        if (!consumeParam(rest, name)) break;  // a bad parameter ends the list, the type stays
        if (!names.insert(name).second) return {};
    }
    return type;
}

}  // namespace tw
