#pragma once
// A file created fresh for writing. Creation fails when the name is taken, so
// an existing file is never opened or truncated; access is owner read/write.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tw::platform {

class NewFile {
  public:
    NewFile() = default;
    ~NewFile();
    NewFile(NewFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    NewFile& operator=(NewFile&& o) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Writes all of data or fails.
    Status write(std::string_view data);
    // Flushes the bytes written so far to the disk, so that they survive a
    // power cut (fsync; FlushFileBuffers on Windows).
    Status sync();
    // Closes the file and reports the close's own error.
    Status close();

  private:
    friend Result<NewFile> createNew(const std::filesystem::path& path, bool& nameTaken);
    explicit NewFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Creates path exclusively (mode 0600 where the platform has modes). When it
// fails because something of that name exists, nameTaken is set.
Result<NewFile> createNew(const std::filesystem::path& path, bool& nameTaken);

}  // namespace tw::platform
