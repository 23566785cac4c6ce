#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/new_file.hpp"

namespace tw::platform {

namespace {
Error sysError(const char* what) {
    return Error{std::string(what) + ": " + std::strerror(errno)};
}
}  // namespace

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
}

NewFile& NewFile::operator=(NewFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

Status NewFile::write(std::string_view data) {
    if (fd_ < 0) return Error{"write: file is closed"};
    while (!data.empty()) {
        ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("write");
        }
        data.remove_prefix(std::size_t(n));
    }
    return {};
}

Status NewFile::close() {
    if (fd_ < 0) return Error{"close: file is closed"};
    int fd = fd_;
    fd_ = -1;
    // The descriptor is released even when close reports an error.
    if (::close(fd) != 0) return sysError("close");
    return {};
}

Result<NewFile> createNew(const std::filesystem::path& path, bool& nameTaken) {
    nameTaken = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        nameTaken = errno == EEXIST;
        return sysError("create");
    }
    return NewFile(fd);
}

}  // namespace tw::platform
