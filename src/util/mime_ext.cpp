/*
 * Maps a file name's extension to a media type. typeByExtension lower-cases the extension, asks
 * registeredType first and passes any answer through acceptRegistered; when either yields nothing,
 * the built-in table decides.
 */
#include "util/mime_ext.hpp"

#include <array>
#include <utility>

#include "core/strings.hpp"

namespace tw {

namespace {

// Keys need the dot and lower case, since typeByExtension compares them exactly with its
// lower-cased key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kBuiltin{{
    {".avif", "image/avif"},
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".wasm", "application/wasm"},
    {".webp", "image/webp"},
    {".xml", "text/xml; charset=utf-8"},
}};

// True when the parameter list of a media type names a charset.
bool hasCharset(std::string_view type) {
    // Examines one parameter per round; a charset with an empty value does not count.
    std::size_t semi = type.find(';');
    while (semi != std::string_view::npos) {
        std::string_view rest = type.substr(semi + 1);
        std::size_t next = rest.find(';');
        std::string_view param = rest.substr(0, next);
        std::size_t eq = param.find('=');
        if (eq != std::string_view::npos && iequals(trimSpace(param.substr(0, eq)), "charset") &&
            !trimSpace(param.substr(eq + 1)).empty())
            return true;
        // next is relative to rest, which starts one past semi. In "text/html; a=b; charset=x"
        // semi is 9 and next is 4, giving 14, the second semicolon.
        semi = next == std::string_view::npos ? next : semi + 1 + next;
    }
    return false;
}

}  // namespace

std::string_view extensionOf(std::string_view name) {
    // Scans backwards, with i one past the character so the unsigned index never drops below zero.
    // "a.tar.gz" gives ".gz", and "dir.d/file" gives nothing because the separator stops the scan.
    for (std::size_t i = name.size(); i > 0; --i) {
        char c = name[i - 1];
        if (c == '/' || c == '\\') break;
        if (c == '.') return name.substr(i - 1);
    }
    return {};
}

std::optional<std::string> acceptRegistered(std::string_view ext, std::string_view registered) {
    std::string type(trimSpace(registered));
    if (type.empty()) return std::nullopt;
    // The lower-cased copy serves comparisons; the returned type keeps its registered spelling.
    std::string lower = toLower(type);
    if (iequals(ext, ".js") && (lower == "text/plain" || lower == "text/plain; charset=utf-8"))
        return std::nullopt;
    if (startsWith(lower, "text/") && !hasCharset(type)) type += "; charset=utf-8";
    return type;
}

std::string typeByExtension(std::string_view ext) {
    if (ext.empty()) return {};
    std::string key = toLower(ext);
    if (auto reg = registeredType(key))
        if (auto accepted = acceptRegistered(key, *reg)) return *accepted;
    for (const auto& [e, type] : kBuiltin)
        if (e == key) return std::string(type);
    return {};
}

}  // namespace tw
