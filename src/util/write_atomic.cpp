#include "util/write_atomic.hpp"

#include <string>
#include <system_error>

#include "platform/new_file.hpp"
#include "platform/random.hpp"
#include "platform/replace_file.hpp"

namespace tw {

namespace {

// Removes the temporary file on every path that does not end in the rename.
class TempGuard {
  public:
    explicit TempGuard(std::filesystem::path p) : path_(std::move(p)) {}
    ~TempGuard() {
        if (armed_) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
    }
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;
    void release() { armed_ = false; }

  private:
    std::filesystem::path path_;
    bool armed_ = true;
};

// Name clashes are vanishingly rare; the bound only keeps a broken folder from
// spinning for ever.
constexpr int kCreateAttempts = 10000;

}  // namespace

Status writeAtomic(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path folder = target.parent_path();
    std::filesystem::path temp;
    platform::NewFile file;
    for (int attempt = 0;; ++attempt) {
        auto n = platform::randomU32();
        if (!n) return n.error();
        temp = folder / (std::string(kSavePrefix) + std::to_string(*n));
        bool taken = false;
        auto created = platform::createNew(temp, taken);
        if (created) {
            file = std::move(*created);
            break;
        }
        if (!taken || attempt + 1 >= kCreateAttempts) return created.error();
    }
    TempGuard guard(temp);

    // The data reaches the disk before the new name points at it: a file
    // system that does not order the rename after the data could otherwise
    // leave an empty or partial file under the target's name after a power cut.
    Status wrote = file.write(bytes);
    Status synced = wrote ? file.sync() : Status{};
    Status closed = file.close();
    if (!wrote) return wrote;
    if (!synced) return synced;
    if (!closed) return closed;

    if (auto st = platform::replaceFile(temp, target); !st) return st;
    guard.release();
    // The rename is the save: a folder that then fails to flush leaves the
    // new file in place, only perhaps not after a power cut, so it is not
    // reported as a failed save.
    (void)platform::flushFolder(folder);
    return {};
}

}  // namespace tw
