#pragma once
// Runs one hidden PowerShell command.
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tw::setup {

// The four arguments given to powershell.exe for command.
std::vector<std::string> psArguments(const std::string& command);

// Runs "powershell.exe" from PATH with psArguments(command) and waits. No
// error when it ended with status 0; otherwise "<run error>: <output>".
tw::Status ps(const std::string& command);

}  // namespace tw::setup
