/*
 * Opens the player page in a browser window of its own: it finds an installed browser, builds the
 * argument list, adds the platform's extra arguments and starts the process detached, with the
 * saved state deciding whether autoplay is allowed.
 */
#include "player/browser.hpp"

#include "platform/browser.hpp"
#include "platform/process.hpp"
#include "player/resume_setting.hpp"

namespace tw::player {

std::vector<std::string> browserArgs(const std::string& pageAddress,
                                     const std::filesystem::path& dataDir, bool autoplay) {
    // The profile folder under dataDir keeps this window apart from the user's everyday browser
    // profile.
    std::vector<std::string> args{
        "--app=" + pageAddress, "--user-data-dir=" + (dataDir / "BrowserProfile").string(),
        "--no-first-run", "--disable-background-mode", "--window-size=1280,800"};
    if (autoplay) args.push_back("--autoplay-policy=no-user-gesture-required");
    return args;
}

Status browser(const std::string& pageAddress, const std::filesystem::path& dataDir) {
    auto exe = platform::findBrowser();
    if (!exe) return Error{"Microsoft Edge or Google Chrome is required"};
    auto args = browserArgs(pageAddress, dataDir, resumeAtStart(dataDir / "state.json"));
    for (auto& extra : platform::browserPlatformArgs()) args.push_back(extra);
    return platform::startDetached(*exe, args);
}

}  // namespace tw::player
