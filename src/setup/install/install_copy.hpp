#pragma once
// Files of the install step: whole-file reads and writes, the staging folder
// and the copy into place through a ".new" file and a rename.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tw::setup {

Result<std::string> readFileBytes(const std::filesystem::path& p);
// Creates or truncates the file and gives it the permissions.
Status writeFileBytes(const std::filesystem::path& p, std::string_view bytes,
                      std::filesystem::perms mode);

// Why a file could not be replaced or deleted: a program holds it (a
// running program, or on Windows a handle without delete sharing),
// something other than a file stands at its name, or whatever else the
// system said.
enum class Obstacle { inUse, notAFile, other };
struct FileError {
    Obstacle obstacle;
    Error error;
};
// nullopt: done.
using FileStatus = std::optional<FileError>;

// Renames from onto to, replacing it. Fails, like Windows does, when to is a
// program that is running.
FileStatus replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Deletes a file; a missing file is fine. Fails when it is a running program
// or not a file.
FileStatus deleteFile(const std::filesystem::path& p);

// Fails, without touching anything, when dest (or dest + ".new") could not be
// replaced: a folder or another non-file in the way, a running program, or
// (Windows) a file another process holds open without letting it be deleted.
FileStatus checkReplaceable(const std::filesystem::path& dest);

// The system's part of checkReplaceable: whether a program holds dest.
FileStatus checkInUse(const std::filesystem::path& dest);

// notAFile when p exists and is neither a file nor a symbolic link.
FileStatus checkIsFile(const std::filesystem::path& p);

// The message for the user: closeRequest(dest) + the cause when the file is
// in use, the cause alone otherwise.
Error installError(const std::filesystem::path& dest, const FileError& e);

// Copies one staged file into place: its bytes to dest + ".new", then a
// rename onto dest. A failed write removes the ".new" file; so does a failed
// rename, which becomes installError(dest, <cause>).
Status copyIntoPlace(const std::filesystem::path& staged, const std::filesystem::path& dest);

// Copies the named staged files into dir, in order. Every destination is
// checked first, so that a busy one, or a folder in the way, stops the copy
// before anything is replaced.
Status copyAllIntoPlace(const std::filesystem::path& stage, const std::filesystem::path& dir,
                        const std::vector<std::string>& names);

// What the user must close before dest can be replaced: "Close TideWhistle
// Radio Uninstall and try again. " for the uninstaller, "Close TideWhistle
// Radio and try again. " for every other file.
std::string closeRequest(const std::filesystem::path& dest);

// A fresh "TideWhistleSetup-<digits>" folder in the temporary folder (0700),
// removed with everything in it when the object goes away.
class StagingFolder {
  public:
    static Result<StagingFolder> create();
    StagingFolder(StagingFolder&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    StagingFolder& operator=(StagingFolder&&) = delete;
    StagingFolder(const StagingFolder&) = delete;
    ~StagingFolder();
    const std::filesystem::path& path() const { return path_; }

  private:
    explicit StagingFolder(std::filesystem::path p) : path_(std::move(p)) {}
    std::filesystem::path path_;
};

}  // namespace tw::setup
