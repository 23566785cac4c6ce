#pragma once
// Where the player keeps its files, and making its folders.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tw::player {

// TIDEWHISTLE_DATA as is when set and not empty; else local app data, else
// the user configuration folder, joined with "TideWhistleRadio".
std::filesystem::path dataDirectory();

// The data directory, its cache and its images folder, in that order.
Status makeDataFolders(const std::filesystem::path& dataDir);

// Removes the temporary files of saves that never finished (a killed
// player's) from the data directory, cache and images: those more than a
// minute old. Failures are ignored; the next start tries again.
void removeStaleSaves(const std::filesystem::path& dataDir);

// Stores a cache file (writeAtomic), making its folder again first when it
// was deleted while the player runs, so the stale fallback comes back.
Status writeCacheFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tw::player
