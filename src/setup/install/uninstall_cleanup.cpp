/*
 * Builds one line of PowerShell that waits, deletes the uninstaller and then its folder if that is
 * empty.
 */
#include "setup/install/uninstall_cleanup.hpp"

#include "setup/install/install_layout.hpp"
#include "setup/system/ps_literal.hpp"

namespace tw::setup {

std::string cleanupCommand(const std::filesystem::path& exe, const std::filesystem::path& folder,
                           int delaySeconds) {
    std::string dir = psLiteral(pathText(folder));
    // -LiteralPath keeps brackets in a path from acting as wildcards, and -Force makes hidden
    // files count, so they keep the folder too.
    return "Start-Sleep -Seconds " + std::to_string(delaySeconds) + "; Remove-Item -LiteralPath " +
           psLiteral(pathText(exe)) +
           " -Force -ErrorAction SilentlyContinue; if ((Get-ChildItem -LiteralPath " + dir +
           " -Force | Measure-Object).Count -eq 0) { Remove-Item -LiteralPath " + dir +
           " -ErrorAction SilentlyContinue }";
}

}  // namespace tw::setup
