#pragma once
#include <filesystem>

#include "core/result.hpp"

namespace tw::platform {

// Creates the folder and any missing parents with owner-only access (0700
// where the platform has modes). An existing folder is no error.
Status makeOwnerOnlyFolder(const std::filesystem::path& dir);

}  // namespace tw::platform
