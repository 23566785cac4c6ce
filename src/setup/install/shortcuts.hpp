#pragma once
// The Start-menu shortcut and the optional desktop shortcut of the player.
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace tw::setup {

struct ShortcutTarget {
    std::filesystem::path player;      // the installed player executable
    std::filesystem::path workingDir;  // the install directory
    std::filesystem::path icon;        // brand.ico, or the player itself
};

// The PowerShell command that creates the shell links (Windows).
std::string shortcutCommand(const ShortcutTarget& target, bool desktop);
// The PowerShell command that removes both shell links (Windows).
std::string removeShortcutsCommand();

// Creates (or overwrites) the shortcuts; the desktop one only when asked.
Status createShortcuts(const ShortcutTarget& target, bool desktop);
// Removes both shortcuts; a missing one is no error, failures are ignored.
void removeShortcuts();

}  // namespace tw::setup
