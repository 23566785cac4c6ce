#include "setup/install/shortcuts.hpp"

#include "setup/install/install_layout.hpp"
#include "setup/system/ps_literal.hpp"

namespace tw::setup {

namespace {

std::string linkCommand(const char* folder, const ShortcutTarget& t) {
    return std::string("$s=$w.CreateShortcut((Join-Path ([Environment]::GetFolderPath('") + folder +
           "')) 'TideWhistle Radio.lnk')); $s.TargetPath=" + psLiteral(pathText(t.player)) +
           "; $s.WorkingDirectory=" + psLiteral(pathText(t.workingDir)) +
           // The shell splits "path,index" at the last comma: an explicit index
           // keeps a comma in the path (a profile "Smith, J") in the path.
           "; $s.IconLocation=" + psLiteral(pathText(t.icon) + ",0") + "; $s.Save();";
}

}  // namespace

std::string shortcutCommand(const ShortcutTarget& target, bool desktop) {
    std::string cmd = "$w=New-Object -ComObject WScript.Shell; " + linkCommand("Programs", target);
    if (desktop) cmd += linkCommand("Desktop", target);
    return cmd;
}

std::string removeShortcutsCommand() {
    return "Remove-Item -LiteralPath (Join-Path ([Environment]::GetFolderPath('Programs')) "
           "'TideWhistle Radio.lnk') -Force -ErrorAction SilentlyContinue; Remove-Item "
           "-LiteralPath (Join-Path ([Environment]::GetFolderPath('Desktop')) 'TideWhistle "
           "Radio.lnk') -Force -ErrorAction SilentlyContinue";
}

}  // namespace tw::setup
