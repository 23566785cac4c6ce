/*
 * Runs the setup wizard by passing the script text and both paths to PowerShell, returning its
 * status unchanged.
 */
#include "setup/wizard/wizard_script.hpp"
#include "setup/wizard/wizard_start.hpp"

namespace tw::setup {

tw::Status startWizard(const std::filesystem::path& setupExe,
                       const std::filesystem::path& installDir) {
    return runPowerShellWizard(wizardScript(), setupExe, installDir);
}

}  // namespace tw::setup
