#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/new_file_detail.hpp"

namespace tw::platform::detail {

int openNewFile(const std::filesystem::path& path) {
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

long long writeSome(int fd, std::string_view data) {
    // _write takes an unsigned count and answers an int; a gigabyte at a time
    // fits both.
    unsigned chunk = unsigned(std::min<std::size_t>(data.size(), 1u << 30));
    return ::_write(fd, data.data(), chunk);
}

int syncFile(int fd) {
    // _commit is FlushFileBuffers on the descriptor's handle.
    return ::_commit(fd);
}

int closeFile(int fd) {
    return ::_close(fd);
}

}  // namespace tw::platform::detail
