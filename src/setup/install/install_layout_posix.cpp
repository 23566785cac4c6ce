/*
 * Supplies the Linux program names, which carry no .exe extension.
 */
#include "setup/install/install_layout.hpp"

namespace tw::setup {

const char* const kPlayerFile = "tidewhistle-radio";
const char* const kUninstallerFile = "uninstall";

}  // namespace tw::setup
