/*
 * Supplies the Windows program names, both with the .exe extension.
 */
#include "setup/install/install_layout.hpp"

namespace tw::setup {

const char* const kPlayerFile = "TideWhistle Radio.exe";
const char* const kUninstallerFile = "Uninstall.exe";

}  // namespace tw::setup
