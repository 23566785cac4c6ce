/*
 * Converts between UTF-8 and UTF-16 through the Windows API and turns system error codes into
 * text. Both conversions call the API twice, first to learn the length, then to fill a string of
 * that size. Error texts arrive as UTF-16 and go through narrow.
 */
#include <windows.h>

#include "platform/wide.hpp"

namespace tw::platform {

std::wstring widen(std::string_view utf8) {
    // The API rejects a zero length, so empty text is answered here.
    if (utf8.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr,
                                  nullptr);
    std::string out(std::size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

std::string systemMessage(unsigned long code) {
    // The system allocates the message and stores its address here, hence the cast below and the
    // LocalFree.
    wchar_t* buf = nullptr;
    DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string msg;
    if (n && buf) msg = narrow(std::wstring_view(buf, n));
    if (buf) ::LocalFree(buf);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' '))
        msg.pop_back();
    // A code the system has no message for still yields its number.
    if (msg.empty()) msg = "system error " + std::to_string(code);
    return msg;
}

Error lastError(const std::string& what) {
    return Error{what + ": " + systemMessage(::GetLastError())};
}

}  // namespace tw::platform
