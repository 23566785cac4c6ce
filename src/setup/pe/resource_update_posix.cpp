// The resource update on systems without the Windows calls: the file is read
// and parsed at begin, changes collect in memory, and commit writes the whole
// new file beside the old one and renames it into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "setup/pe/pe_image.hpp"
#include "setup/pe/pe_resources.hpp"
#include "setup/pe/pe_writer.hpp"
#include "setup/pe/resource_update.hpp"

namespace tw::setup {
namespace {

Error systemError(int err) {
    return Error{std::strerror(err)};
}

// Owns one descriptor, with -1 for none. Copying is deleted because two owners would close the
// same number twice.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Returns the result of the system call so that a writer can notice a late error. Setting -1
    // turns the destructor's later call into a no-op.
    int close() {
        int rc = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return rc;
    }

  private:
    int fd_;
};

// Fills st from the open descriptor, not the path, so the mode and the bytes belong to the same
// file.
Result<std::string> readAll(const std::filesystem::path& p, struct stat& st) {
    Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return systemError(errno);
    if (::fstat(fd.get(), &st) != 0) return systemError(errno);
    if (!S_ISREG(st.st_mode)) return Error{"The file is not a valid Windows executable"};
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return systemError(errno);
        if (n == 0) break;
        out.append(buf, std::size_t(n));
    }
    return out;
}

// A write may take fewer bytes than offered, so the loop continues from where the last one
// stopped.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Whole-file replacement: a temporary file in the same folder, flushed to
// disk, then renamed over the original with the original's permissions.
Status replaceFile(const std::filesystem::path& target, const std::string& bytes, mode_t mode) {
    std::string tmpl =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the X characters in tmpl itself, so from here on tmpl holds the real name.
    Fd fd(::mkstemp(tmpl.data()));
    if (fd.get() < 0) return systemError(errno);
    // Declared only once the temporary file exists; each later failure return then removes it.
    struct Cleanup {
        std::string path;
        bool keep = false;
        ~Cleanup() {
            if (!keep) ::unlink(path.c_str());
        }
    } cleanup{tmpl};
    // mkstemp creates the file for its owner only, so the original permissions are set here. The
    // mask drops the file type bits: 0100755 becomes 0755.
    if (::fchmod(fd.get(), mode & 07777) != 0 || !writeAll(fd.get(), bytes) ||
        ::fsync(fd.get()) != 0)
        return systemError(errno ? errno : EIO);
    // Closed before the rename, so that an error reported only at close still leaves the original
    // in place.
    if (fd.close() != 0) return systemError(errno);
    if (::rename(tmpl.c_str(), target.c_str()) != 0) return systemError(errno);
    // After the rename the temporary name is gone, and there is nothing left to unlink.
    cleanup.keep = true;
    return {};
}

}  // namespace

// A non-null state means the update is open. The original bytes stay beside the parsed image and
// tree because commit builds the new file from all three.
struct ResourceUpdate::State {
    std::filesystem::path path;
    std::string file;
    mode_t mode = 0;
    pe::Image image;
    pe::ResourceNode resources;
};

ResourceUpdate::ResourceUpdate(std::unique_ptr<State> state) : state_(std::move(state)) {}
ResourceUpdate::ResourceUpdate(ResourceUpdate&&) noexcept = default;
ResourceUpdate& ResourceUpdate::operator=(ResourceUpdate&&) noexcept = default;
ResourceUpdate::~ResourceUpdate() {
    discard();
}

Result<ResourceUpdate> ResourceUpdate::begin(const std::filesystem::path& exe) {
    auto state = std::make_unique<State>();
    state->path = exe;
    struct stat st {};
    auto file = readAll(exe, st);
    if (!file) return file.error();
    state->file = std::move(*file);
    state->mode = st.st_mode;
    auto image = pe::parseImage(state->file);
    if (!image) return image.error();
    state->image = std::move(*image);
    auto resources = pe::readResources(state->image, state->file);
    if (!resources) return resources.error();
    state->resources = std::move(*resources);
    return ResourceUpdate(std::move(state));
}

Status ResourceUpdate::update(std::uint16_t type, std::uint16_t name, std::uint16_t language,
                              std::string_view data) {
    if (!state_) return Error{"The resource update has ended"};
    // The data is copied, so the caller's buffer need not outlive the call.
    pe::setResource(state_->resources, type, name, language, std::string(data));
    return {};
}

Status ResourceUpdate::commit() {
    if (!state_) return Error{"The resource update has ended"};
    auto bytes = pe::withResources(state_->image, state_->file, state_->resources);
    if (!bytes) return bytes.error();
    auto st = replaceFile(state_->path, *bytes, state_->mode);
    // The state survives a failure with its changes intact, so commit can be called again; only
    // success ends the update.
    if (!st) return st;
    state_.reset();
    return {};
}

void ResourceUpdate::discard() {
    // Nothing reaches the disk before commit, so dropping the memory is enough. On a moved-from or
    // ended update this does nothing.
    state_.reset();
}

}  // namespace tw::setup
