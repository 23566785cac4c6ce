#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_lock.hpp"

namespace tw::platform {

FileLock::~FileLock() {
    if (handle_ == kNone) return;
    // Unlinked while still locked, so that a process that opened this file
    // and waits for it notices the file is gone and opens the new one.
    ::unlink(path_.c_str());
    ::close(int(handle_));
}

Result<std::optional<FileLock>> tryLock(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Error{ErrorKind::io, "open " + path.string() + ": " + std::strerror(errno)};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK || err == EINTR) return std::optional<FileLock>{};
        return Error{ErrorKind::io, "lock " + path.string() + ": " + std::strerror(err)};
    }
    // The holder before us may have removed the file between our open and
    // our lock: then this lock guards nothing, and the caller tries again.
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        ::close(fd);
        return std::optional<FileLock>{};
    }
    return std::optional<FileLock>{FileLock(fd, path)};
}

}  // namespace tw::platform
