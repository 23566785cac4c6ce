// Linux lets a running program's file be replaced or deleted; Windows does
// not, and the installer and uninstaller rely on that to notice a running
// player. Here the same refusal comes from looking for a process whose
// executable is the file.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "setup/install/install_copy.hpp"
#include "setup/install/install_layout.hpp"

namespace fs = std::filesystem;

namespace tw::setup {

namespace {

bool runningProgram(const fs::path& p) {
    struct stat target {};
    if (::stat(p.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return false;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return false;
    while (dirent* e = ::readdir(proc.get())) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string exe = std::string("/proc/") + e->d_name + "/exe";
        struct stat st {};
        if (::stat(exe.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

FileError busy(const std::string& what) {
    return {Obstacle::inUse, Error{what + ": " + std::strerror(ETXTBSY)}};
}

}  // namespace

FileStatus replaceFile(const fs::path& from, const fs::path& to) {
    std::string what = "rename " + pathText(from) + " " + pathText(to);
    if (runningProgram(to)) return busy(what);
    if (auto blocked = checkIsFile(to)) return blocked;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return FileError{Obstacle::other, Error{what + ": " + ec.message()}};
    return std::nullopt;
}

FileStatus checkInUse(const fs::path& dest) {
    if (runningProgram(dest)) return busy("open " + pathText(dest));
    return std::nullopt;
}

FileStatus deleteFile(const fs::path& p) {
    std::string what = "remove " + pathText(p);
    if (runningProgram(p)) return busy(what);
    if (auto blocked = checkIsFile(p)) return blocked;
    std::error_code ec;
    fs::remove(p, ec);
    if (ec) return FileError{Obstacle::other, Error{what + ": " + ec.message()}};
    return std::nullopt;
}

}  // namespace tw::setup
