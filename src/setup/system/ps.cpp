/*
 * Builds a PowerShell command line and runs it through runTool; a non-empty run error becomes a
 * failed status with the output appended.
 */
#include "setup/system/ps.hpp"

#include "setup/system/run_tool.hpp"

namespace tw::setup {

std::vector<std::string> psArguments(const std::string& command) {
    return {"-NoProfile", "-NonInteractive", "-Command",
            "$ErrorActionPreference='Stop';" + command};
}

tw::Status ps(const std::string& command) {
    auto run = runTool("powershell.exe", psArguments(command), true);
    if (run.error.empty()) return {};
    return Error{run.error + ": " + run.output};
}

}  // namespace tw::setup
