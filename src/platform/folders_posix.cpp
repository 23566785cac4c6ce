/*
 * Makes a folder path from the top down: recursion climbs to the nearest existing ancestor, then
 * each missing level gets its own mkdir.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/folders.hpp"

namespace tw::platform {

Status makeOwnerOnlyFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return {};
    auto parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
        if (auto st = makeOwnerOnlyFolder(parent); !st) return st;
    }
    if (::mkdir(dir.c_str(), 0700) != 0) {
        int err = errno;
        // Another process may have made the folder since the first check; a plain file of that
        // name stays an error.
        if (err == EEXIST && std::filesystem::is_directory(dir, ec)) return {};
        return Error{"mkdir " + dir.string() + ": " + std::strerror(err)};
    }
    return {};
}

}  // namespace tw::platform
