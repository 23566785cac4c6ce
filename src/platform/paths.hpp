#pragma once
// Per-user folders and the running executable.
#include <filesystem>
#include <optional>
#include <string>

namespace tw::platform {

// Environment variable value, nullopt when unset.
std::optional<std::string> env(const char* name);
// The local application-data folder ("" when unknown). Linux: LOCALAPPDATA
// when set, else $XDG_DATA_HOME or ~/.local/share.
std::string localAppData();
// The user's roaming configuration folder, or an error text. Linux:
// $XDG_CONFIG_HOME or ~/.config.
std::optional<std::filesystem::path> userConfigDir();
// Absolute path of the running executable, nullopt when unavailable.
std::optional<std::filesystem::path> executablePath();
// Folder of the running executable ("" when unavailable).
std::filesystem::path executableDir();

}  // namespace tw::platform
