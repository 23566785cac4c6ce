// Windows refuses to replace or delete the file of a running program, which
// is how the installer and the uninstaller notice a running player.
#include <windows.h>

#include "setup/install/install_copy.hpp"
#include "setup/install/install_layout.hpp"

namespace fs = std::filesystem;

namespace tw::setup {

namespace {

Error lastError(const std::string& what, DWORD code) {
    char buf[512] = {};
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, 0, buf, sizeof buf, nullptr);
    std::string msg(buf, n);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
    return Error{what + ": " + msg};
}

// A running program's image and a handle without delete sharing both answer
// so; a read-only file does too, and is told apart by its attribute.
bool heldOpen(const fs::path& p, DWORD code) {
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
        code == ERROR_USER_MAPPED_FILE)
        return true;
    if (code != ERROR_ACCESS_DENIED) return false;
    const DWORD attrs = ::GetFileAttributesW(p.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_READONLY);
}

FileError failure(const std::string& what, const fs::path& p, DWORD code) {
    return {heldOpen(p, code) ? Obstacle::inUse : Obstacle::other, lastError(what, code)};
}

}  // namespace

FileStatus replaceFile(const fs::path& from, const fs::path& to) {
    if (auto blocked = checkIsFile(to)) return blocked;
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD code = ::GetLastError();
        return failure("rename " + pathText(from) + " " + pathText(to), to, code);
    }
    return std::nullopt;
}

FileStatus checkInUse(const fs::path& dest) {
    // Replacing needs write and delete access; a running program's image, or
    // a handle opened without delete sharing, refuses them.
    HANDLE h = ::CreateFileW(dest.c_str(), GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
        return failure("open " + pathText(dest), dest, code);
    }
    ::CloseHandle(h);
    return std::nullopt;
}

FileStatus deleteFile(const fs::path& p) {
    if (auto blocked = checkIsFile(p)) return blocked;
    if (!::DeleteFileW(p.c_str())) {
        DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
        return failure("remove " + pathText(p), p, code);
    }
    return std::nullopt;
}

}  // namespace tw::setup
