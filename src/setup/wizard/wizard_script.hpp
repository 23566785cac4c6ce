#pragma once
// The Windows installation wizard: a PowerShell Windows Forms script, ASCII,
// built into the program.
#include <string_view>

namespace tw::setup {

std::string_view wizardScript();

}  // namespace tw::setup
