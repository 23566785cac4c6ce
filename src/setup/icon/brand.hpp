#pragma once
// The brand icon: the maker's current icon, found through the home page and
// the site's conventional favicons, left in the install folder as brand.ico
// (plus brand.svg for an SVG-only site) with brand-source.txt naming its address
// (the last one, after redirects).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "setup/config.hpp"
#include "setup/icon/site_fetch.hpp"

namespace tw::setup {

// Best effort: true when a valid brand.ico is in place afterwards. An existing
// valid brand.ico is kept without any request.
bool brand(const SetupConfig& config, const std::filesystem::path& installDir);

// Bounds of one brand step, so that a slow or hostile site cannot hold up
// the installation: candidates fetched at most, and the whole step's time
// (home page and JPEG decoding included). Reaching either ends the search
// without an icon.
struct BrandLimits {
    std::size_t maxCandidates = 8;
    std::chrono::milliseconds total{20000};
};

// The same over a given client.
bool brand(SiteClient& client, std::string_view makerHome, const std::filesystem::path& installDir,
           const BrandLimits& limits = {});

}  // namespace tw::setup
