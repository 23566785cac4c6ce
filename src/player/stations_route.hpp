#pragma once
// /stations: station search through the directory, with a disk cache that
// answers for ten minutes and serves as the fallback when no mirror answers.
#include <filesystem>
#include <string>
#include <string_view>

#include "http/handler.hpp"
#include "player/directory_cache.hpp"
#include "player/services.hpp"

namespace tw::player {

// The upstream search path with its query, built from the page's raw query:
// the fixed parameters, the filters that are 1 to 159 bytes long and the
// offset, form-encoded with the keys in byte order.
std::string searchPath(std::string_view rawQuery);
// The cache file of a search path inside the data directory.
std::filesystem::path searchCacheFile(const std::filesystem::path& dataDir,
                                      std::string_view searchPath);

http::Handler stationsHandler(const Services& services);

}  // namespace tw::player
