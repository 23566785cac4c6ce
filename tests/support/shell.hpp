#pragma once
// Shell commands for tests that drive outside tools (wine, the PE dumper).
#include <filesystem>
#include <string>

namespace tw::test {

struct Ran {
    int status = -1;  // -1 when it did not run or did not exit normally
    std::string out;  // its standard output
};

// Runs command through /bin/sh and collects its standard output.
Ran run(const std::string& command);

// p in single quotes for a shell command line (p holds no single quote).
std::string quote(const std::filesystem::path& p);

}  // namespace tw::test
