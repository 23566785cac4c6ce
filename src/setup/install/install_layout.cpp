/*
 * Builds the file list, path texts and registry values that describe an installation. Paths pass
 * through pathText before they enter a value or message, so those strings are UTF-8 on both
 * platforms.
 */
#include "setup/install/install_layout.hpp"

namespace tw::setup {

std::vector<std::string> copiedFiles() {
    return {kUninstallerFile, kPlayerFile, kHlsFile, kHlsLicenseFile};
}

std::string pathText(const std::filesystem::path& p) {
    // u8string yields char8_t, which std::string does not accept; the bytes are copied unchanged.
    auto u8 = p.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

std::filesystem::path pathFromText(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::vector<std::pair<std::string, std::string>> uninstallEntryValues(
    const std::filesystem::path& installDir, const std::filesystem::path& iconLocation,
    const std::string& makerHome) {
    // The uninstaller's path is quoted because it may contain spaces, which would otherwise split
    // the command before --uninstall.
    return {
        {"DisplayName", "TideWhistle Radio"},
        {"DisplayVersion", "0.3.0"},
        {"Publisher", "TideWhistle"},
        {"InstallLocation", pathText(installDir)},
        {"DisplayIcon", pathText(iconLocation)},
        {"UninstallString", "\"" + pathText(installDir / kUninstallerFile) + "\" --uninstall"},
        {"URLInfoAbout", makerHome},
    };
}

std::vector<std::string> regAddArgs(const std::string& name, const std::string& data) {
    // /f overwrites an existing value without asking, so a reinstall does not stop at a prompt.
    return {"add", kUninstallKey, "/v", name, "/t", "REG_SZ", "/d", data, "/f"};
}

}  // namespace tw::setup
