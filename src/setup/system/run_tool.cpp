/*
 * Looks a program up on PATH, runs it hidden and turns each outcome into a ToolRun. Failures are
 * reported in its error text.
 */
#include "setup/system/run_tool.hpp"

namespace tw::setup {

ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                bool captureOutput, const platform::ProcessOptions& opts) {
    ToolRun out;
    auto path = platform::findOnPath(program);
    if (!path) {
        out.error = "exec: \"" + program + "\": executable file not found in PATH";
        return out;
    }
    platform::ProcessOptions hidden = opts;
    hidden.hidden = true;
    auto run = platform::runAndWait(*path, args, hidden, captureOutput);
    if (!run) {
        out.error = run.error().text;
        return out;
    }
    // Set only past both early returns, so callers can tell a program that ran and failed from one
    // that never ran.
    out.started = true;
    out.exitCode = run->exitCode;
    out.output = std::move(run->output);
    if (run->exitCode != 0) out.error = "exit status " + std::to_string(run->exitCode);
    return out;
}

}  // namespace tw::setup
