#include <windows.h>

#include <string>

#include "platform/dialog.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

namespace {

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
    const std::wstring t = widen(text), c = widen(caption);
    return fn(nullptr, t.c_str(), c.c_str(), UINT(style));
}

}  // namespace tw::platform
