/*
 * Renames one file over another and, as a separate step for the caller to make afterwards, flushes
 * the folder so that the new entry reaches the disk.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/replace_file.hpp"

namespace tw::platform {

namespace {
Error sysError(const char* what) {
    // Saved first, since building the text may change errno.
    const int err = errno;
    return Error{err == ENOSPC ? ErrorKind::diskFull : ErrorKind::other,
                 std::string(what) + ": " + std::strerror(err)};
}
}  // namespace

Status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return sysError("rename");
    return {};
}

Status flushFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, meaning the current folder.
    const char* name = folder.empty() ? "." : folder.c_str();
    int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return sysError("open folder");
    int synced = 0;
    while ((synced = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    // Some file systems cannot flush a folder (EINVAL): they have nothing
    // to order.
    Status st = synced == 0 || errno == EINVAL ? Status{} : Status{sysError("fsync folder")};
    ::close(fd);
    return st;
}

}  // namespace tw::platform
