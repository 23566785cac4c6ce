#include "platform/process.hpp"
#include "setup/system/reg.hpp"
#include "setup/system/run_tool.hpp"

namespace tw::setup {

tw::Status reg(const std::vector<std::string>& args) {
    if (platform::findOnPath("reg.exe")) {
        auto run = runTool("reg.exe", args, false);
        if (run.error.empty()) return {};
        return Error{run.error};
    }
    auto root = regStoreDir();
    if (!root) return Error{"exit status 1"};
    return regStore(*root, args);
}

Result<bool> regKeyExists(const std::string& key) {
    if (platform::findOnPath("reg.exe")) {
        auto run = runTool("reg.exe", {"query", key}, false);
        if (run.started && (run.exitCode == 0 || run.exitCode == 1)) return run.exitCode == 0;
        return Error{run.error};
    }
    auto root = regStoreDir();
    if (!root) return Error{"exit status 1"};
    return regStore(*root, {"query", key}).ok();
}

}  // namespace tw::setup
