#include "platform/browser.hpp"
#include "platform/process.hpp"

namespace tw::platform {

std::optional<std::filesystem::path> findBrowser() {
    for (const char* name : {"microsoft-edge-stable", "microsoft-edge", "google-chrome-stable",
                             "google-chrome", "chromium", "chromium-browser"})
        if (auto p = findOnPath(name)) return p;
    return std::nullopt;
}

std::vector<std::string> browserPlatformArgs() {
    // Chromium refuses to start as root without it; never passed otherwise.
    if (runningAsRoot()) return {"--no-sandbox"};
    return {};
}

}  // namespace tw::platform
