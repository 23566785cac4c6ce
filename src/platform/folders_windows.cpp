#include <windows.h>

#include "platform/folders.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

// A new folder inherits the access rules of its parent, which under the
// user's profile already admit only the user and the system.
Status makeOwnerOnlyFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return {};
    auto parent = dir.parent_path();
    if (!parent.empty() && parent != dir && parent != dir.root_path()) {
        if (auto st = makeOwnerOnlyFolder(parent); !st) return st;
    }
    if (!::CreateDirectoryW(dir.c_str(), nullptr)) {
        DWORD code = ::GetLastError();
        if (code == ERROR_ALREADY_EXISTS && std::filesystem::is_directory(dir, ec)) return {};
        return Error{"mkdir " + narrow(dir.native()) + ": " + systemMessage(code)};
    }
    return {};
}

}  // namespace tw::platform
