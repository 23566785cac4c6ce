#pragma once
// Legacy text encodings of stream titles, decoded to UTF-8 by the system's
// own converter: iconv (glibc) on Linux, MultiByteToWideChar on Windows.
#include <optional>
#include <string>
#include <string_view>

namespace tw::platform {

struct Charset {
    std::string_view name;  // the label the page sends, lower case
    const char* iconvName;  // glibc's name
    unsigned codePage;      // the Windows code page
};

// The charset a label names, or nullptr for a label not offered.
const Charset* charsetNamed(std::string_view label);

// bytes as UTF-8: a byte sequence the charset does not define becomes
// U+FFFD. nullopt only when the system has no converter for the charset.
std::optional<std::string> decodeToUtf8(std::string_view bytes, const Charset& charset);

}  // namespace tw::platform
