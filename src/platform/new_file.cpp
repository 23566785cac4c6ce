/*
 * Gives a descriptor a single owner: createNew makes the file, and the NewFile it returns writes,
 * flushes and closes through the detail calls, turning errno into an Error. A descriptor of -1
 * marks a closed or moved-from file, on which these operations fail at once. The destructor drops
 * the close's error, so a caller who needs it calls close first.
 */
#include "platform/new_file.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/new_file_detail.hpp"

namespace tw::platform {

namespace {
// A full disk has a kind of its own: a caller may free space and try again.
Error sysError(const char* what) {
    // Read first, since building the message may change errno.
    const int err = errno;
    bool full = err == ENOSPC;
#ifdef EDQUOT
    full = full || err == EDQUOT;
#endif
    return Error{full ? ErrorKind::diskFull : ErrorKind::other,
                 std::string(what) + ": " + std::strerror(err)};
}
}  // namespace

NewFile::~NewFile() {
    if (fd_ >= 0) detail::closeFile(fd_);
}

NewFile& NewFile::operator=(NewFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) detail::closeFile(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

Status NewFile::write(std::string_view data) {
    if (fd_ < 0) return Error{"write: file is closed"};
    while (!data.empty()) {
        long long n = detail::writeSome(fd_, data);
        if (n < 0) return sysError("write");
        data.remove_prefix(std::size_t(n));
    }
    return {};
}

Status NewFile::sync() {
    if (fd_ < 0) return Error{"sync: file is closed"};
    if (detail::syncFile(fd_) != 0) return sysError("sync");
    return {};
}

Status NewFile::close() {
    if (fd_ < 0) return Error{"close: file is closed"};
    int fd = fd_;
    // Cleared before the close, so that the destructor cannot close a number that another file may
    // have been given since.
    fd_ = -1;
    // The descriptor is released even when close reports an error.
    if (detail::closeFile(fd) != 0) return sysError("close");
    return {};
}

Result<NewFile> createNew(const std::filesystem::path& path, bool& nameTaken) {
    nameTaken = false;
    int fd = detail::openNewFile(path);
    if (fd < 0) {
        nameTaken = errno == EEXIST;
        return sysError("create");
    }
    return NewFile(fd);
}

}  // namespace tw::platform
