#include <windows.h>

#include "platform/file_lock.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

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
        // Access is denied while the last holder's file waits to be deleted.
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
            code == ERROR_LOCK_VIOLATION)
            return std::optional<FileLock>{};
        return Error{ErrorKind::io, "open " + narrow(path.wstring()) + ": " + systemMessage(code)};
    }
    return std::optional<FileLock>{FileLock(reinterpret_cast<std::intptr_t>(h), path)};
}

}  // namespace tw::platform
