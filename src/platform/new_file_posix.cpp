/*
 * Backs NewFile with POSIX calls; a write or flush interrupted by a signal is started again.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/new_file_detail.hpp"

namespace tw::platform::detail {

int openNewFile(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

long long writeSome(int fd, std::string_view data) {
    for (;;) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n >= 0 || errno != EINTR) return n;
    }
}

int syncFile(int fd) {
    for (;;) {
        if (::fsync(fd) == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

int closeFile(int fd) {
    // Not retried on EINTR: Linux has released the descriptor by then, and its number may already
    // be another file's.
    return ::close(fd);
}

}  // namespace tw::platform::detail
