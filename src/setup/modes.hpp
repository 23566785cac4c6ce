#pragma once
// The setup program's entry: one executable, three roles, chosen from its own
// file name and its command line.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tw::setup {

// The work behind each mode; main wires the real procedures.
struct Modes {
    std::function<tw::Status(const std::filesystem::path& installDir,
                             const std::filesystem::path& setupExe, bool desktop)>
        install;
    // An error when the installation was not (completely) removed.
    std::function<tw::Status(const std::filesystem::path& folder,
                             const std::filesystem::path& setupExe)>
        uninstall;
    // Runs the wizard to its end; an error when it could not start or failed.
    std::function<tw::Status(const std::filesystem::path& setupExe,
                             const std::filesystem::path& installDir)>
        wizard;
};

// "Programs/TideWhistleRadio" under the local application-data folder.
std::filesystem::path installDirFor(const std::string& localAppData);

// Chooses the mode and runs it; returns the process exit code. args are the
// arguments after the program name; setupExe is the running executable's
// absolute path (nullopt when unknown); localAppData may be "".
int runSetup(const std::vector<std::string>& args,
             const std::optional<std::filesystem::path>& setupExe, const std::string& localAppData,
             const Modes& modes);

}  // namespace tw::setup
