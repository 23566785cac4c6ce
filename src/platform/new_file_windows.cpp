#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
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
    if (fd_ >= 0) ::_close(fd_);
}

NewFile& NewFile::operator=(NewFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::_close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

Status NewFile::write(std::string_view data) {
    if (fd_ < 0) return Error{"write: file is closed"};
    while (!data.empty()) {
        unsigned chunk = unsigned(std::min<std::size_t>(data.size(), 1u << 30));
        int n = ::_write(fd_, data.data(), chunk);
        if (n < 0) return sysError("write");
        data.remove_prefix(std::size_t(n));
    }
    return {};
}

Status NewFile::close() {
    if (fd_ < 0) return Error{"close: file is closed"};
    int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0) return sysError("close");
    return {};
}

Result<NewFile> createNew(const std::filesystem::path& path, bool& nameTaken) {
    nameTaken = false;
    int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        nameTaken = errno == EEXIST;
        return sysError("create");
    }
    return NewFile(fd);
}

}  // namespace tw::platform
