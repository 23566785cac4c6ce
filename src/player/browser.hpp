#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tw::player {

// The five arguments the app window is started with.
std::vector<std::string> browserArgs(const std::string& pageAddress,
                                     const std::filesystem::path& dataDir);

// Starts Edge or Chrome in app mode on the page address; does not wait.
Status browser(const std::string& pageAddress, const std::filesystem::path& dataDir);

}  // namespace tw::player
