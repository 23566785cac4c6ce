#pragma once
// Freedesktop launchers: the Linux form of the shortcuts.
#include <filesystem>
#include <string>

#include "setup/install/shortcuts.hpp"

namespace tw::setup {

inline constexpr const char* kDesktopEntryFile = "TideWhistle Radio.desktop";

// The launcher file's text.
std::string desktopEntry(const ShortcutTarget& target);
// $XDG_DATA_HOME/applications (default ~/.local/share/applications).
std::filesystem::path applicationsFolder();
// The user's desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop.
std::filesystem::path desktopFolder();

}  // namespace tw::setup
