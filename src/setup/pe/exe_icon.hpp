#pragma once
// Stamps an icon into an executable as its Windows icon resources, so that
// Explorer, the taskbar and shortcuts show it.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tw::setup {

// Writes each image of the ICO as RT_ICON i + 1 and the icon group as
// RT_GROUP_ICON 1, all language-neutral; other resources stay. Fails with
// "Invalid icon" before touching the file when the ICO is not valid; on any
// failure the file is left unchanged.
Status setExeIcon(const std::filesystem::path& exe, std::string_view ico);

}  // namespace tw::setup
