#pragma once
// A Windows command line from an argument vector, quoted so that the child's
// standard parser (CommandLineToArgvW, the C runtime) sees every argument
// unchanged. Plain text; also built and tested on Linux.
#include <string>
#include <vector>

namespace tw::platform {

// One argument: as it is when it holds no space, tab, line break or double
// quote and is not empty; otherwise in double quotes, with each run of
// backslashes doubled before a quote or the closing quote, and each quote
// escaped by a backslash.
std::string quoteArgument(const std::string& arg);
// program followed by every argument, separated by single spaces.
std::string commandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace tw::platform
