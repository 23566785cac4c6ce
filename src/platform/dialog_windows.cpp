#include <windows.h>

#include <string>

#include "platform/dialog.hpp"

namespace tw::platform {

namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

using MessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

// Bound by name on first use, so the program needs user32 only when a box
// is actually shown.
MessageBoxFn messageBoxW() {
    static MessageBoxFn fn = [] {
        HMODULE user32 = LoadLibraryW(L"user32.dll");
        if (!user32) return MessageBoxFn(nullptr);
        return reinterpret_cast<MessageBoxFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")));
    }();
    return fn;
}

}  // namespace

int messageBox(const std::string& text, const std::string& caption, unsigned style) {
    MessageBoxFn fn = messageBoxW();
    if (!fn) return 0;
    const std::wstring t = wide(text), c = wide(caption);
    return fn(nullptr, t.c_str(), c.c_str(), UINT(style));
}

}  // namespace tw::platform
