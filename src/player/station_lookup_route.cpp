/*
 * Turns the page's list of station ids into one canonical upstream path and has the shared
 * directory code answer it. The handler replies 400 itself when lookupPath gives nothing, so only
 * checked ids reach serveFromDirectory.
 */
#include "player/station_lookup_route.hpp"

#include <algorithm>
#include <vector>

#include "core/strings.hpp"
#include "player/directory_cache.hpp"

namespace tw::player {

namespace {

// 8-4-4-4-12 hexadecimal digits.
bool uuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at offsets 8, 13, 18 and 23; 32 digits
        // and 4 dashes make the 36 characters.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : hexDigitValue(s[i]) < 0) return false;
    }
    return true;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

std::optional<std::string> lookupPath(std::string_view ids) {
    std::vector<std::string> list;
    for (std::string_view id : splitAt(ids, ',')) {
        // The limit counts ids before repeats are removed, so a 101st id fails the whole request
        // even when it repeats an earlier one.
        if (!uuid(id) || list.size() == kLookupMaxIds) return std::nullopt;
        list.push_back(lower(id));
    }
    if (list.empty()) return std::nullopt;
    std::sort(list.begin(), list.end());
    // std::unique drops only neighbouring repeats, so the sort has to come first.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::string path = "/json/stations/byuuid?uuids=";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) path.push_back(',');
        path += list[i];
    }
    return path;
}

http::Handler stationLookupHandler(const Services& services) {
    return [&services](http::ResponseWriter& w, http::Request& r) {
        auto path = lookupPath(r.query("ids"));
        if (!path) {
            http::plainError(w, 400, "Invalid station ids");
            return;
        }
        serveFromDirectory(services, w, r, *path);
    };
}

}  // namespace tw::player
