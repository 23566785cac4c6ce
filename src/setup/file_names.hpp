#pragma once
// File names that differ between the platforms.
#include <string_view>

namespace tw::setup {

// The installed uninstaller: "Uninstall.exe" on Windows, "uninstall" on Linux.
// A running setup program with this base name (compared without regard to
// case) is in uninstall mode.
std::string_view uninstallerName();

}  // namespace tw::setup
