#include "setup/system/reg.hpp"
#include "setup/system/run_tool.hpp"

namespace tw::setup {

tw::Status reg(const std::vector<std::string>& args) {
    auto run = runTool("reg.exe", args, false);
    if (run.error.empty()) return {};
    return Error{run.error};
}

}  // namespace tw::setup
