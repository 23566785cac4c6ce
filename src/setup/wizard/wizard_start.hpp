#pragma once
// Starting the installation wizard and waiting for it to end.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tw::setup {

// UTF-8 text as UTF-16 little-endian code units, no byte-order mark.
std::string utf16le(std::string_view utf8);
// The script as PowerShell's -EncodedCommand wants it: UTF-16LE, then Base64.
std::string encodedCommand(std::string_view script);
// The seven arguments that run the wizard script in powershell.exe.
std::vector<std::string> wizardArguments(std::string_view script);
// The two entries the wizard reads, in the order they are appended.
std::vector<std::pair<std::string, std::string>> wizardEnvironment(
    const std::filesystem::path& setupExe, const std::filesystem::path& installDir);

// Runs "powershell.exe" from PATH, hidden, with wizardArguments(script) and the
// current environment plus wizardEnvironment(), and waits for it. An error
// when it could not start or ended with a non-zero status.
tw::Status runPowerShellWizard(std::string_view script, const std::filesystem::path& setupExe,
                               const std::filesystem::path& installDir);

// Puts wizardEnvironment() into this process's environment, last, after
// removing every inherited variable whose name equals one of the two without
// regard to case. The Linux wizard runs in this process and reads them there.
void exportWizardEnvironment(const std::filesystem::path& setupExe,
                             const std::filesystem::path& installDir);

// The platform's wizard: the PowerShell script on Windows, the zenity
// stand-in on Linux.
tw::Status startWizard(const std::filesystem::path& setupExe,
                       const std::filesystem::path& installDir);

}  // namespace tw::setup
