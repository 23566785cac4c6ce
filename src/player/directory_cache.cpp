#include "player/directory_cache.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "player/data_dir.hpp"
#include "player/directory_api.hpp"
#include "util/hash.hpp"
#include "util/json_text.hpp"
#include "util/read_file.hpp"

namespace tw::player {

namespace {

// The cached answer when it is valid JSON, and young enough if asked.
std::optional<std::string> cachedAnswer(const std::filesystem::path& file, bool freshOnly) {
    if (freshOnly) {
        std::error_code ec;
        auto mtime = std::filesystem::last_write_time(file, ec);
        if (ec) return std::nullopt;
        // A time in the future counts as fresh.
        if (std::filesystem::file_time_type::clock::now() - mtime >= kStationsFresh)
            return std::nullopt;
    }
    auto bytes = readFileBytes(file);
    if (!bytes || !validJSON(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

std::filesystem::path directoryCacheFile(const std::filesystem::path& dataDir,
                                         std::string_view upstreamPath) {
    return dataDir / "cache" / (hash(upstreamPath) + ".json");
}

void serveFromDirectory(const Services& services, http::ResponseWriter& w, http::Request& r,
                        std::string_view upstreamPath) {
    std::filesystem::path file = directoryCacheFile(services.dataDir, upstreamPath);
    w.header().set("Content-Type", "application/json");

    if (auto fresh = cachedAnswer(file, true)) {
        (void)w.write(*fresh);
        return;
    }
    auto answer = api(services, r.context, upstreamPath);
    if (!answer) {
        if (auto stale = cachedAnswer(file, false)) {
            w.header().set("X-Cached", "1");
            (void)w.write(*stale);
            return;
        }
        http::plainError(w, 503, "Directory unavailable");
        return;
    }
    // A failed cache write only costs the next request a directory call.
    (void)writeCacheFile(file, *answer);
    (void)w.write(*answer);
}

}  // namespace tw::player
