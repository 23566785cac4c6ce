/*
 * Chooses the player's data directory, creates its folders, clears out abandoned temporary files
 * and stores cache files. Folder and write failures go back to the caller as a Status, while the
 * clean-up swallows its own.
 */
#include "player/data_dir.hpp"

#include "platform/folders.hpp"
#include "platform/paths.hpp"
#include "util/write_atomic.hpp"

namespace tw::player {

std::filesystem::path dataDirectory() {
    if (auto v = platform::env("TIDEWHISTLE_DATA"); v && !v->empty()) return *v;
    std::string base = platform::localAppData();
    if (base.empty()) base = platform::userConfigDir().value_or("").string();
    return std::filesystem::path(base) / "TideWhistleRadio";
}

Status makeDataFolders(const std::filesystem::path& dataDir) {
    // The parent comes first, and the first failure leaves the later folders unmade.
    for (const auto& d : {dataDir, dataDir / "cache", dataDir / "images"})
        if (auto st = platform::makeOwnerOnlyFolder(d); !st) return st;
    return {};
}

void removeStaleSaves(const std::filesystem::path& dataDir) {
    namespace fs = std::filesystem;
    // The minute's grace spares a save still being written: at 12:00:00 a file last written at
    // 11:58:30 goes, one from 11:59:20 stays.
    auto cutoff = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    for (const auto& d : {dataDir, dataDir / "cache", dataDir / "images"}) {
        std::error_code ec;
        for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
            const auto& p = it->path();
            if (!p.filename().string().starts_with(kSavePrefix)) continue;
            // Kept apart from ec, which ends the loop, so that trouble with one file does not stop
            // the rest of the folder.
            std::error_code fileEc;
            if (!it->is_regular_file(fileEc)) continue;
            auto written = fs::last_write_time(p, fileEc);
            if (!fileEc && written < cutoff) fs::remove(p, fileEc);
        }
    }
}

Status writeCacheFile(const std::filesystem::path& file, std::string_view bytes) {
    // Owner-only as at start-up, the data directory too if that went as well;
    // a folder that is there is left as it is.
    if (auto st = platform::makeOwnerOnlyFolder(file.parent_path()); !st) return st;
    return writeAtomic(file, bytes);
}

}  // namespace tw::player
