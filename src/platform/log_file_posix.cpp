/*
 * Keeps the log on a plain descriptor opened with O_APPEND, so each write lands at the file's
 * current end.
 */
#include <fcntl.h>
#include <unistd.h>

#include "platform/log_file.hpp"

namespace tw::platform {

long long openLogFile(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void closeLogFile(long long handle) {
    if (handle >= 0) ::close(int(handle));
}

void writeLog(long long handle, std::string_view data) {
    int target = handle >= 0 ? int(handle) : 2;
    std::size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(target, data.data() + off, data.size() - off);
        if (n <= 0) break;
        // write may take only part of data; the next round goes on after it.
        off += std::size_t(n);
    }
}

}  // namespace tw::platform
