#include <windows.h>

#include "platform/file_lock.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

namespace {

// The NT status behind the thread's last error. ERROR_ACCESS_DENIED stands
// both for a file whose deletion is pending (the last holder's lock file, a
// moment after it let go) and for a folder or file this user may not write;
// only the status tells them apart.
long lastNtStatus() {
    using Fn = long(WINAPI*)();
    static const Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    return fn ? fn() : 0;
}

constexpr long kStatusDeletePending = long(0xC0000056);

}  // namespace

FileLock::~FileLock() {
    // The file was opened delete-on-close: closing removes it.
    if (handle_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Result<std::optional<FileLock>> tryLock(const std::filesystem::path& path) {
    // No sharing at all: a second opener fails until the handle is closed.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        const long status = lastNtStatus();
        // Held: opened by another holder, or its file still waiting to be
        // deleted. Any other denial is an answer at once.
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
            (code == ERROR_ACCESS_DENIED && status == kStatusDeletePending))
            return std::optional<FileLock>{};
        return Error{ErrorKind::io, "open " + narrow(path.wstring()) + ": " + systemMessage(code)};
    }
    return std::optional<FileLock>{FileLock(reinterpret_cast<std::intptr_t>(h), path)};
}

}  // namespace tw::platform
