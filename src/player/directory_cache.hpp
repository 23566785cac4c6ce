#pragma once
// The directory's answers kept on disk: a copy younger than ten minutes is
// served without asking the directory, and an older one stands in when no
// mirror answers. Shared by every route that relays a directory read.
#include <chrono>
#include <filesystem>
#include <string_view>

#include "http/handler.hpp"
#include "player/services.hpp"

namespace tw::player {

// A cached answer younger than this is served without asking the directory.
inline constexpr std::chrono::seconds kStationsFresh{600};

// The cache file of an upstream path (with its query) inside the data directory.
std::filesystem::path directoryCacheFile(const std::filesystem::path& dataDir,
                                         std::string_view upstreamPath);

// Answers r with the directory's JSON for upstreamPath: the fresh cached copy,
// else the mirrors' answer (then cached), else the stale copy marked
// X-Cached, else 503 "Directory unavailable".
void serveFromDirectory(const Services& services, http::ResponseWriter& w, http::Request& r,
                        std::string_view upstreamPath);

}  // namespace tw::player
