#pragma once
// Finding and starting the app-mode browser window.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tw::platform {

// The browser to use: the first candidate that exists (Windows: Edge, then
// Chrome under the program folders and local app data; Linux: the first of
// the Chromium-family names on PATH).
std::optional<std::filesystem::path> findBrowser();

// Extra arguments this platform needs (Linux: --no-sandbox only as root).
std::vector<std::string> browserPlatformArgs();

}  // namespace tw::platform
