/*
 * Does the whole durable replacement in one system move, which leaves the folder flush with
 * nothing to do.
 */
#include <windows.h>

#include "platform/replace_file.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

Status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Read before another call can change it; two codes both mean a full disk.
        DWORD code = ::GetLastError();
        bool full = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
        return Error{full ? ErrorKind::diskFull : ErrorKind::other,
                     "rename: " + systemMessage(code)};
    }
    return {};
}

Status flushFolder(const std::filesystem::path&) {
    return {};
}

}  // namespace tw::platform
