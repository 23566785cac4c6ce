#pragma once
// Debian's chromium, headless, on one page: the flags the browser tests use,
// a fresh profile, and --no-sandbox only when running as root.
#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.hpp"

namespace tw::test {

// Nullptr when chromium is not on PATH.
std::unique_ptr<ChildProcess> startHeadlessChromium(const std::string& url,
                                                    const std::filesystem::path& workDir);

}  // namespace tw::test
