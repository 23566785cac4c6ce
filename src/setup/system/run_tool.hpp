#pragma once
// Running the setup program's helper programs (powershell.exe, reg.exe):
// found on PATH, hidden window, waited for.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/process.hpp"

namespace tw::setup {

struct ToolRun {
    // The run error ("" when the program started and ended with status 0):
    // the reason it could not start, or "exit status N".
    std::string error;
    std::string output;  // standard output and standard error together
    bool started = false;
    int exitCode = -1;  // when started
};

// Finds program on PATH and runs it with args, each passed as one argument.
ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                bool captureOutput, const platform::ProcessOptions& opts = {});

}  // namespace tw::setup
