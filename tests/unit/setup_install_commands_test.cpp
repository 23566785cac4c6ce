/*
 * Compares, as exact text, the PowerShell commands that make and remove shortcuts and tidy up
 * after an uninstall, then the values and reg arguments of the uninstall entry. Nothing here runs
 * a command, so Windows paths can be checked on any host. Quotes of several kinds sit in the
 * sample paths because each must come out doubled inside a single-quoted literal.
 */
#include <gtest/gtest.h>

#include "setup/install/install_layout.hpp"
#include "setup/install/shortcuts.hpp"
#include "setup/install/uninstall_cleanup.hpp"

namespace {

using tw::setup::ShortcutTarget;

// The apostrophe is the point of this path: O'Neil has to appear as O''Neil, or the PowerShell
// literal would end after the O.
const ShortcutTarget kTarget{"C:\\Users\\O'Neil\\Programs\\TideWhistle Radio.exe",
                             "C:\\Users\\O'Neil\\Programs",
                             "C:\\Users\\O'Neil\\Programs\\brand.ico"};

TEST(SetupInstallCommands, StartMenuShortcutOnly) {
    EXPECT_EQ(tw::setup::shortcutCommand(kTarget, false),
              "$w=New-Object -ComObject WScript.Shell; $s=$w.CreateShortcut((Join-Path "
              "([Environment]::GetFolderPath('Programs')) 'TideWhistle Radio.lnk')); "
              "$s.TargetPath='C:\\Users\\O''Neil\\Programs\\TideWhistle Radio.exe'; "
              "$s.WorkingDirectory='C:\\Users\\O''Neil\\Programs'; "
              "$s.IconLocation='C:\\Users\\O''Neil\\Programs\\brand.ico,0'; $s.Save();");
}

TEST(SetupInstallCommands, DesktopShortcutFollowsWithoutSeparator) {
    // PowerShell also takes U+2019 as a single quote, so it is doubled too. The desktop part
    // reuses $w from the first part and follows its "$s.Save();" with no space.
    const ShortcutTarget t{"D:\\\u2019q\\p.exe", "D:\\\u2019q", "D:\\\u2019q\\p.exe"};
    EXPECT_EQ(
        tw::setup::shortcutCommand(t, true),
        "$w=New-Object -ComObject WScript.Shell; $s=$w.CreateShortcut((Join-Path "
        "([Environment]::GetFolderPath('Programs')) 'TideWhistle Radio.lnk')); "
        "$s.TargetPath='D:\\\u2019\u2019q\\p.exe'; $s.WorkingDirectory='D:\\\u2019\u2019q'; "
        "$s.IconLocation='D:\\\u2019\u2019q\\p.exe,0'; $s.Save();"
        "$s=$w.CreateShortcut((Join-Path ([Environment]::GetFolderPath('Desktop')) "
        "'TideWhistle Radio.lnk')); $s.TargetPath='D:\\\u2019\u2019q\\p.exe'; "
        "$s.WorkingDirectory='D:\\\u2019\u2019q'; $s.IconLocation='D:\\\u2019\u2019q\\p.exe,0'; "
        "$s.Save();");
}

TEST(SetupInstallCommands, IconIndexKeepsACommaInThePath) {
    // WScript.Shell cuts IconLocation at its last comma into path and index.
    const ShortcutTarget t{"C:\\Users\\Smith, J\\R\\p.exe", "C:\\Users\\Smith, J\\R",
                           "C:\\Users\\Smith, J\\R\\brand.ico"};
    const std::string cmd = tw::setup::shortcutCommand(t, false);
    // With ",0" added, the last comma is the one before the index. Without it the cut would fall
    // after "Smith", leaving "C:\Users\Smith" as the path.
    EXPECT_NE(cmd.find("; $s.IconLocation='C:\\Users\\Smith, J\\R\\brand.ico,0'; $s.Save();"),
              std::string::npos)
        << cmd;
}

TEST(SetupInstallCommands, RemoveShortcuts) {
    EXPECT_EQ(tw::setup::removeShortcutsCommand(),
              "Remove-Item -LiteralPath (Join-Path ([Environment]::GetFolderPath('Programs')) "
              "'TideWhistle Radio.lnk') -Force -ErrorAction SilentlyContinue; Remove-Item "
              "-LiteralPath (Join-Path ([Environment]::GetFolderPath('Desktop')) 'TideWhistle "
              "Radio.lnk') -Force -ErrorAction SilentlyContinue");
}

TEST(SetupInstallCommands, CleanUp) {
    // The order matters: the folder goes only when its count is 0, which needs the uninstaller
    // deleted first. The -Force on Get-ChildItem makes hidden files count, so they keep the folder
    // too.
    EXPECT_EQ(
        tw::setup::cleanupCommand("C:\\A\u2018b\\Uninstall.exe", "C:\\A\u2018b"),
        "Start-Sleep -Seconds 2; Remove-Item -LiteralPath 'C:\\A\u2018\u2018b\\Uninstall.exe' "
        "-Force -ErrorAction SilentlyContinue; if ((Get-ChildItem -LiteralPath "
        "'C:\\A\u2018\u2018b' -Force | Measure-Object).Count -eq 0) { Remove-Item "
        "-LiteralPath 'C:\\A\u2018\u2018b' -ErrorAction SilentlyContinue }");
}

TEST(SetupInstallCommands, UninstallEntryValuesInOrder) {
    // The space in "my apps" shows why UninstallString puts quotes round the program but leaves
    // --uninstall outside them.
    std::filesystem::path dir = "/home/ann/my apps/TideWhistleRadio";
    auto values = tw::setup::uninstallEntryValues(dir, dir / "brand.ico", "https://maker.example/");
    const std::vector<std::pair<std::string, std::string>> want{
        {"DisplayName", "TideWhistle Radio"},
        {"DisplayVersion", "0.3.0"},
        {"Publisher", "TideWhistle"},
        {"InstallLocation", "/home/ann/my apps/TideWhistleRadio"},
        {"DisplayIcon", (dir / "brand.ico").string()},
        {"UninstallString", "\"" + (dir / tw::setup::kUninstallerFile).string() + "\" --uninstall"},
        {"URLInfoAbout", "https://maker.example/"},
    };
    // Comparing vectors checks the order of the pairs as well as their content.
    EXPECT_EQ(values, want);
    // Each argument is an element of its own, so the value with a space needs no quotes. The
    // closing /f overwrites an existing value without asking.
    EXPECT_EQ(tw::setup::regAddArgs("DisplayName", "TideWhistle Radio"),
              (std::vector<std::string>{
                  "add",
                  "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TideWhistleRadio",
                  "/v", "DisplayName", "/t", "REG_SZ", "/d", "TideWhistle Radio", "/f"}));
}

}  // namespace
