#pragma once
// The worker's job: put the player, its HLS library, the brand icon and the
// uninstaller into the install directory, create the shortcuts and register
// the uninstall entry.
#include <filesystem>

#include "core/result.hpp"
#include "setup/config.hpp"

namespace tw::setup {

tw::Status install(const SetupConfig& config, const std::filesystem::path& installDir,
                   const std::filesystem::path& setupExe, bool desktop);

}  // namespace tw::setup
