/*
 * Reads the environment and the system's folders through the wide-character calls, converting to
 * and from narrow strings at the edges.
 */
#include <windows.h>
// windows.h first: the shell header needs its types.
#include <shlobj.h>

#include "platform/paths.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

std::optional<std::string> env(const char* name) {
    std::wstring wname = widen(name);
    ::SetLastError(ERROR_SUCCESS);
    // Without a buffer the call returns the size with the closing null, with one the length
    // without it: for C:\x first 5, then 4.
    DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    // Zero alone does not say why; the last error, cleared beforehand, tells an unset variable
    // apart.
    if (n == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), n);
    value.resize(n);
    return narrow(value);
}

std::string localAppData() {
    return env("LOCALAPPDATA").value_or("");
}

std::optional<std::filesystem::path> userConfigDir() {
    if (auto v = env("APPDATA"); v && !v->empty()) return std::filesystem::path(widen(*v));
    // The known folder answers even when the variable was cleared.
    wchar_t* folder = nullptr;
    std::optional<std::filesystem::path> out;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK)
        out = std::filesystem::path(folder);
    // The shell allocates the string and leaves freeing it to the caller; out holds its own copy
    // by now.
    if (folder) ::CoTaskMemFree(folder);
    return out;
}

std::optional<std::filesystem::path> executablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return std::nullopt;
        // A result as large as the buffer means the path was cut short, so the buffer doubles and
        // the call is repeated: 260, 520, 1040 characters.
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

std::filesystem::path executableDir() {
    auto p = executablePath();
    return p ? p->parent_path() : std::filesystem::path();
}

}  // namespace tw::platform
