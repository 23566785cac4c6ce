// Windows refuses to replace or delete the file of a running program, which
// is how the installer and the uninstaller notice a running player.
#include <windows.h>

#include "setup/install/install_copy.hpp"
#include "setup/install/install_layout.hpp"

namespace fs = std::filesystem;

namespace tw::setup {

namespace {

Error lastError(const std::string& what) {
    DWORD code = ::GetLastError();
    char buf[512] = {};
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, 0, buf, sizeof buf, nullptr);
    std::string msg(buf, n);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
    return Error{what + ": " + msg};
}

}  // namespace

Status replaceFile(const fs::path& from, const fs::path& to) {
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return lastError("rename " + pathText(from) + " " + pathText(to));
    return {};
}

Status checkReplaceable(const fs::path& dest) {
    // Replacing needs write and delete access; a running program's image, or
    // a handle opened without delete sharing, refuses them.
    HANDLE h = ::CreateFileW(dest.c_str(), GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
        ::SetLastError(code);
        return lastError("open " + pathText(dest));
    }
    ::CloseHandle(h);
    return {};
}

Status deleteFile(const fs::path& p) {
    if (!::DeleteFileW(p.c_str())) {
        DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
        ::SetLastError(code);
        return lastError("remove " + pathText(p));
    }
    return {};
}

}  // namespace tw::setup
