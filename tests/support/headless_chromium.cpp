/*
 * Finds chromium on PATH and starts it on one URL, with its profile and its captured standard
 * error both under the caller's work folder.
 */
#include "support/headless_chromium.hpp"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/process.hpp"

namespace tw::test {

std::unique_ptr<ChildProcess> startHeadlessChromium(const std::string& url,
                                                    const std::filesystem::path& workDir) {
    auto chromium = platform::findOnPath("chromium");
    if (!chromium) return nullptr;
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--autoplay-policy=no-user-gesture-required",
                                     "--user-data-dir=" + (workDir / "profile").string()};
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back(url);
    // The child's environment is replaced as a whole, so PATH has to be handed on; the fallback
    // covers a test process that has none.
    const char* path = std::getenv("PATH");
    return std::make_unique<ChildProcess>(*chromium, args, baseEnv(path ? path : "/usr/bin:/bin"),
                                          workDir / "chromium.log");
}

}  // namespace tw::test
