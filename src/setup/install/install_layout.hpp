#pragma once
// What an installation consists of: file names, the uninstall entry and the
// texts both the install and the uninstall procedure use.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::setup {

// Platform names: "TideWhistle Radio.exe" / "Uninstall.exe" on Windows,
// "tidewhistle-radio" / "uninstall" on Linux.
extern const char* const kPlayerFile;
extern const char* const kUninstallerFile;

inline constexpr const char* kHlsFile = "hls.min.js";
inline constexpr const char* kHlsLicenseFile = "HLS-LICENSE.txt";
inline constexpr const char* kBrandIcoFile = "brand.ico";
inline constexpr const char* kUninstallKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TideWhistleRadio";

// The files the copy step puts into the install directory, in the order it
// copies them: the uninstaller first, so that an install stopped part way
// (a full disk, an ending from outside) never leaves a player that nothing
// can uninstall.
std::vector<std::string> copiedFiles();

// A path as UTF-8 text (never the Windows ANSI code page).
std::string pathText(const std::filesystem::path& p);
// The path that UTF-8 text names, characters beyond the Basic Multilingual
// Plane included.
std::filesystem::path pathFromText(std::string_view utf8);

// The seven values of the uninstall entry, in the order they are written.
std::vector<std::pair<std::string, std::string>> uninstallEntryValues(
    const std::filesystem::path& installDir, const std::filesystem::path& iconLocation,
    const std::string& makerHome);

// `reg` arguments that write one REG_SZ value of the uninstall entry.
std::vector<std::string> regAddArgs(const std::string& name, const std::string& data);

}  // namespace tw::setup
