#pragma once
// An exclusive lock between processes, held through a lock file. The file is
// removed when the lock is released.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/result.hpp"

namespace tw::platform {

class FileLock {
  public:
    FileLock(FileLock&& o) noexcept : handle_(o.handle_), path_(std::move(o.path_)) {
        o.handle_ = kNone;
    }
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    friend Result<std::optional<FileLock>> tryLock(const std::filesystem::path& path);
    static constexpr std::intptr_t kNone = -1;
    FileLock(std::intptr_t handle, std::filesystem::path path)
        : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_;
    std::filesystem::path path_;
};

// Takes the lock of path without waiting: nullopt while another process (or
// another FileLock of this one) holds it; an error when the lock file cannot
// be made at all.
Result<std::optional<FileLock>> tryLock(const std::filesystem::path& path);

}  // namespace tw::platform
