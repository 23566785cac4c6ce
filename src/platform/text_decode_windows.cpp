#include <windows.h>

#include "platform/text_decode.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

std::optional<std::string> decodeToUtf8(std::string_view bytes, const Charset& charset) {
    if (bytes.empty()) return std::string();
    if (!IsValidCodePage(charset.codePage)) return std::nullopt;
    // Without MB_ERR_INVALID_CHARS, bytes the code page leaves undefined
    // come out as its default character rather than failing the call.
    int n = MultiByteToWideChar(charset.codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(charset.codePage, 0, bytes.data(), int(bytes.size()), wide.data(), n);
    return narrow(wide);
}

}  // namespace tw::platform
