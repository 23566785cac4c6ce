#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tw::player {

// The five arguments the app window is started with, and a sixth when the
// library resumes the last station at start: that play comes without a click,
// which Chromium's autoplay policy would refuse.
std::vector<std::string> browserArgs(const std::string& pageAddress,
                                     const std::filesystem::path& dataDir, bool autoplay);

// Starts Edge or Chrome in app mode on the page address; does not wait.
Status browser(const std::string& pageAddress, const std::filesystem::path& dataDir);

}  // namespace tw::player
