#include "setup/wizard/wizard_linux.hpp"
#include "setup/wizard/wizard_start.hpp"

namespace tw::setup {

tw::Status startWizard(const std::filesystem::path& setupExe,
                       const std::filesystem::path& installDir) {
    // The zenity wizard runs in this process; the variables are still set so
    // that it and its worker see what the PowerShell wizard would.
    exportWizardEnvironment(setupExe, installDir);
    const int status = runLinuxWizard(setupExe, installDir);
    if (status == 0) return {};
    return Error{"exit status " + std::to_string(status)};
}

}  // namespace tw::setup
