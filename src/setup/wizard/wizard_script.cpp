/*
 * Presents the script embedded in the program as a view, without copying it.
 */
#include "setup/wizard/wizard_script.hpp"

extern const unsigned char tw_wizard_script[];
extern const unsigned long long tw_wizard_script_size;

namespace tw::setup {

std::string_view wizardScript() {
    return {reinterpret_cast<const char*>(tw_wizard_script), std::size_t(tw_wizard_script_size)};
}

}  // namespace tw::setup
