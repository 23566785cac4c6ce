/*
 * Moves files from a private staging folder into the install directory, so that a destination name
 * is only ever switched by a rename. copyAllIntoPlace first checks every destination, then
 * copyIntoPlace reads each staged file whole, writes it to a ".new" neighbour and hands that to
 * replaceFile. Obstacles travel as FileError until installError turns them into the user's
 * message. StagingFolder owns the source folder and must outlive the copy.
 */
#include "setup/install/install_copy.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/random.hpp"
#include "setup/install/install_layout.hpp"

namespace fs = std::filesystem;

namespace tw::setup {

namespace {

Error osError(const char* op, const fs::path& p, int err) {
    return Error{std::string(op) + " " + pathText(p) + ": " + std::strerror(err)};
}

}  // namespace

Result<std::string> readFileBytes(const fs::path& p) {
    // Streams report failure without a cause, so errno is cleared first: a stale value from an
    // earlier call would otherwise be reported. EIO stands in when nothing set it.
    errno = 0;
    std::ifstream in(p, std::ios::binary);
    if (!in) return osError("open", p, errno ? errno : EIO);
    // In blocks: the programs are tens of megabytes, and a byte at a time
    // (an istreambuf_iterator) costs seconds of CPU in a sanitized build.
    std::string bytes;
    std::error_code ec;
    // The size only saves reallocations; if it cannot be had, the loop still reads to the end.
    if (auto size = fs::file_size(p, ec); !ec) bytes.reserve(std::size_t(size));
    char block[1 << 16];
    // The last, short block makes read fail at end of file, yet gcount still holds its length. A
    // file of 150000 bytes arrives as 65536, 65536 and 18928; the next read yields 0 and ends the
    // loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.append(block, std::size_t(in.gcount()));
    if (in.bad()) return osError("read", p, errno ? errno : EIO);
    return bytes;
}

Status writeFileBytes(const fs::path& p, std::string_view bytes, fs::perms mode) {
    {
        errno = 0;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        if (!out) return osError("open", p, errno ? errno : EIO);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        // The cause is taken before close, which may change errno. Close is then checked as well,
        // because an error can first show there.
        int err = out ? 0 : (errno ? errno : EIO);
        out.close();
        if (!err && !out) err = errno ? errno : EIO;
        if (err) {
            // A full disk must not leave a truncated file behind (closed
            // first: Windows deletes no open file).
            std::error_code ec;
            fs::remove(p, ec);
            return osError("write", p, err);
        }
    }
    std::error_code ec;
    fs::permissions(p, mode, fs::perm_options::replace, ec);
    if (ec) return Error{"chmod " + pathText(p) + ": " + ec.message()};
    return {};
}

FileStatus checkIsFile(const fs::path& p) {
    std::error_code ec;
    // The link itself is examined, not its target, so a symbolic link to a folder passes as
    // replaceable.
    const auto type = fs::symlink_status(p, ec).type();
    switch (type) {
        case fs::file_type::not_found:
        case fs::file_type::regular:
        case fs::file_type::symlink:  // a rename replaces the link itself
            return std::nullopt;
        case fs::file_type::directory:
            return FileError{Obstacle::notAFile, Error{"There is a folder at " + pathText(p) +
                                                       ". Move it away and try again."}};
        default:
            if (ec) return std::nullopt;  // nothing to tell yet: the real step says why
            return FileError{Obstacle::notAFile,
                             Error{pathText(p) + " is not a file. Move it away and try again."}};
    }
}

FileStatus checkReplaceable(const fs::path& dest) {
    fs::path tmp = dest;
    tmp += ".new";
    // The ".new" name is checked too, since a folder standing there would stop the later write.
    for (const auto& p : {dest, tmp})
        if (auto blocked = checkIsFile(p)) return blocked;
    return checkInUse(dest);
}

Error installError(const fs::path& dest, const FileError& e) {
    // The request comes before the cause, as in "Close TideWhistle Radio and try again. rename
    // ...".
    if (e.obstacle == Obstacle::inUse) return wrapError(closeRequest(dest), e.error);
    return e.error;
}

Status copyIntoPlace(const fs::path& staged, const fs::path& dest) {
    auto bytes = readFileBytes(staged);
    if (!bytes) return bytes.error();
    // The ".new" file sits beside dest, not in the staging folder, because a rename cannot cross
    // file systems and the temporary folder may be on another one.
    fs::path tmp = dest;
    tmp += ".new";
    if (auto blocked = checkIsFile(tmp)) return blocked->error;
    if (auto st = writeFileBytes(tmp, *bytes, fs::perms(0755)); !st) return st;
    if (auto failed = replaceFile(tmp, dest)) {
        std::error_code ec;
        fs::remove(tmp, ec);
        return installError(dest, *failed);
    }
    return {};
}

Status copyAllIntoPlace(const fs::path& stage, const fs::path& dir,
                        const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (auto blocked = checkReplaceable(dir / name)) return installError(dir / name, *blocked);
    // The checks above can go stale if a program starts meanwhile, so a copy may still fail here;
    // names already copied then stay replaced.
    for (const auto& name : names)
        if (auto st = copyIntoPlace(stage / name, dir / name); !st) return st;
    return {};
}

std::string closeRequest(const fs::path& dest) {
    if (dest.filename() == fs::path(kUninstallerFile))
        return "Close TideWhistle Radio Uninstall and try again. ";
    return "Close TideWhistle Radio and try again. ";
}

Result<StagingFolder> StagingFolder::create() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) return Error{"temporary folder: " + ec.message()};
    for (int attempt = 0; attempt < 10000; ++attempt) {
        auto n = platform::randomU32();
        if (!n) return n.error();
        fs::path p = base / ("TideWhistleSetup-" + std::to_string(*n));
        // For a folder that already exists this returns false with ec clear, which leads to
        // another draw; a real failure sets ec and ends the search.
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
            return StagingFolder(p);
        }
        if (ec) return Error{"mkdir " + pathText(p) + ": " + ec.message()};
        // The name exists already: draw another.
    }
    return Error{"mkdir " + pathText(base / "TideWhistleSetup-*") + ": " + std::strerror(EEXIST)};
}

StagingFolder::~StagingFolder() {
    // A moved-from object has an empty path, so only the last owner deletes the folder.
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace tw::setup
