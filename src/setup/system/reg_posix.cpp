/*
 * Sends each registry request either to a reg.exe found on PATH or to the file store, and PATH is
 * looked up again on each call. Adds, deletes and key checks take that choice, while string values
 * are read from the store. An unknown store folder gives the same "exit status 1" that a failed
 * store command gives.
 */
#include "core/strings.hpp"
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
        // Status 1 is an answer, not a failure: the key is missing. Other statuses, or a program
        // that did not start, become an error.
        if (run.started && (run.exitCode == 0 || run.exitCode == 1)) return run.exitCode == 0;
        return Error{run.error};
    }
    auto root = regStoreDir();
    if (!root) return Error{"exit status 1"};
    return regStore(*root, {"query", key}).ok();
}

Result<std::optional<std::string>> regValue(const std::string& key, const std::string& name) {
    auto root = regStoreDir();
    if (!root) return Error{"exit status 1"};
    auto values = regStoreValues(*root, key);
    // A missing key is a successful result holding nullopt, so callers can tell it from a failed
    // read.
    if (!values) return std::optional<std::string>{};
    for (const auto& v : *values)
        if (iequals(v.name, name)) return std::optional<std::string>{v.data};
    return std::optional<std::string>{};
}

}  // namespace tw::setup
