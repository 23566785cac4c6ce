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
