/*
 * Supplies the uninstaller's file name on POSIX systems, which carries no extension.
 */
#include "setup/file_names.hpp"

namespace tw::setup {

std::string_view uninstallerName() {
    return "uninstall";
}

}  // namespace tw::setup
