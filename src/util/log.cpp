#include "util/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace tw::log {

namespace {
std::mutex mu;
int fd = -1;
}  // namespace

bool openFile(const std::filesystem::path& path) {
    int f = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (f < 0) return false;
    std::lock_guard lock(mu);
    if (fd >= 0) ::close(fd);
    fd = f;
    return true;
}

void closeFile() {
    std::lock_guard lock(mu);
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void line(std::string_view message) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
    std::string out = stamp;
    out.append(message);
    out.push_back('\n');
    std::lock_guard lock(mu);
    int target = fd >= 0 ? fd : 2;
    std::size_t off = 0;
    while (off < out.size()) {
        ssize_t n = ::write(target, out.data() + off, out.size() - off);
        if (n <= 0) break;
        off += std::size_t(n);
    }
}

}  // namespace tw::log
