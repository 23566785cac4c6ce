/*
 * Puts one launcher text into the applications folder and, on request, the desktop folder. Removal
 * works out both folders again and deletes the same fixed file name from each.
 */
#include <system_error>

#include "setup/install/install_copy.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/install/shortcuts_desktop.hpp"

namespace fs = std::filesystem;

namespace tw::setup {

namespace {

Status writeLauncher(const fs::path& folder, const std::string& text, fs::perms mode) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Error{"mkdir " + pathText(folder) + ": " + ec.message()};
    return writeFileBytes(folder / kDesktopEntryFile, text, mode);
}

}  // namespace

Status createShortcuts(const ShortcutTarget& target, bool desktop) {
    std::string text = desktopEntry(target);
    // The applications entry comes first: if it fails, the desktop is not touched, while a later
    // desktop failure leaves this entry in place.
    if (auto st = writeLauncher(applicationsFolder(), text, fs::perms(0644)); !st) return st;
    // Desktop launchers must be executable before file managers will run them.
    if (desktop) return writeLauncher(desktopFolder(), text, fs::perms(0755));
    return {};
}

void removeShortcuts() {
    std::error_code ec;
    // Errors are dropped, so a desktop launcher that was never created does no harm here.
    fs::remove(applicationsFolder() / kDesktopEntryFile, ec);
    fs::remove(desktopFolder() / kDesktopEntryFile, ec);
}

}  // namespace tw::setup
