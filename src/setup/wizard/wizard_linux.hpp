#pragma once
// The installation wizard on Linux: the flow and texts of the Windows wizard,
// shown through zenity.
#include <filesystem>
#include <string>
#include <string_view>

namespace tw::setup {

// Runs the wizard to its end. 0 when it ended normally (installed, failed and
// left, or cancelled); non-zero when it could not show its window.
int runLinuxWizard(const std::filesystem::path& setupExe, const std::filesystem::path& installDir);

// Text for a zenity label that reads Pango markup with backslash escapes.
std::string zenityMarkup(std::string_view text);
// A fresh error-file path: TWSetup-<32 hex digits>.txt in the temporary folder.
std::filesystem::path newErrorFilePath();

}  // namespace tw::setup
