#pragma once
// Starting child programs. Arguments are passed one by one (on Windows
// quoted by the standard command-line rules).
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tw::platform {

struct ProcessOptions {
    bool hidden = false;  // no window (Windows); ignored elsewhere
    // Extra or replacing environment entries, applied in order; on Windows the
    // names compare without regard to case.
    std::vector<std::pair<std::string, std::string>> env;
};

// First executable called name on PATH (never the current folder).
std::optional<std::filesystem::path> findOnPath(const std::string& name);

// Starts the program and does not wait for it; it lives on independently.
Status startDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const ProcessOptions& opts = {});

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};
// Runs the program to its end. An error only when it could not be started.
Result<RunResult> runAndWait(const std::filesystem::path& program,
                             const std::vector<std::string>& args, const ProcessOptions& opts = {},
                             bool captureOutput = true);

// True when the process runs with administrator/root rights.
bool runningAsRoot();

}  // namespace tw::platform
