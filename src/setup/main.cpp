// Entry of the setup program: the mode dispatch with the real procedures and
// the production addresses.
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "setup/config.hpp"
#include "setup/install/install.hpp"
#include "setup/install/uninstall.hpp"
#include "setup/modes.hpp"
#include "setup/wizard/wizard_start.hpp"

int main(int argc, char** argv) {
    using namespace tw::setup;
    const SetupConfig config = productionConfig();
    Modes modes;
    modes.install = [&config](const std::filesystem::path& dir, const std::filesystem::path& exe,
                              bool desktop) { return install(config, dir, exe, desktop); };
    modes.uninstall = uninstall;
    modes.wizard = startWizard;
    return runSetup(std::vector<std::string>(argv + 1, argv + argc), tw::platform::executablePath(),
                    tw::platform::localAppData(), modes);
}
