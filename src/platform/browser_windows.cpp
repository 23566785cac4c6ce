/*
 * Tries Edge and then Chrome under each of three folders named by the environment, and returns the
 * first path that exists. The folder outranks the browser: Chrome under ProgramFiles(x86) wins
 * over Edge under ProgramFiles.
 */
#include "platform/browser.hpp"
#include "platform/paths.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

std::optional<std::filesystem::path> findBrowser() {
    for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
        std::filesystem::path base(widen(env(var).value_or("")));
        for (const char* rel : {"Microsoft\\Edge\\Application\\msedge.exe",
                                "Google\\Chrome\\Application\\chrome.exe"}) {
            auto cand = base / widen(rel);
            // With an error_code, a lookup that fails counts as not found instead of throwing.
            std::error_code ec;
            if (std::filesystem::exists(cand, ec)) return cand;
        }
    }
    return std::nullopt;
}

std::vector<std::string> browserPlatformArgs() {
    return {};
}

}  // namespace tw::platform
