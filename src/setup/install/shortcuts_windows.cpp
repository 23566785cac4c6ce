/*
 * Hands ready-built commands to ps; a failed creation reaches the caller, while a failed removal
 * is dropped.
 */
#include "setup/install/shortcuts.hpp"
#include "setup/system/ps.hpp"

namespace tw::setup {

Status createShortcuts(const ShortcutTarget& target, bool desktop) {
    return ps(shortcutCommand(target, desktop));
}

void removeShortcuts() {
    (void)ps(removeShortcutsCommand());
}

}  // namespace tw::setup
