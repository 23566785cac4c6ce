/*
 * Stamps messages with local time and writes each as one string under a mutex. The same mutex
 * guards the shared descriptor, where -1 means that no file is open.
 */
#include "util/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/calendar.hpp"
#include "platform/log_file.hpp"

namespace tw::log {

namespace {
std::mutex mu;
long long fd = -1;
}  // namespace

bool openFile(const std::filesystem::path& path) {
    long long f = platform::openLogFile(path);
    if (f == -1) return false;
    std::lock_guard lock(mu);
    // The new file is already open here, so a failed open leaves the current log in use. On a
    // first call fd is still -1.
    platform::closeLogFile(fd);
    fd = f;
    return true;
}

void closeFile() {
    std::lock_guard lock(mu);
    platform::closeLogFile(fd);
    fd = -1;
}

void line(std::string_view message) {
    std::time_t now = std::time(nullptr);
    std::tm tm = platform::localTime(now);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
    std::string out = stamp;
    out.append(message);
    out.push_back('\n');
    std::lock_guard lock(mu);
    platform::writeLog(fd, out);
}

}  // namespace tw::log
