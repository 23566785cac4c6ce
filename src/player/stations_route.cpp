/*
 * Builds the directory's search path from the page's query and has the shared directory code
 * answer it. searchPath leaves out or replaces unusable values instead of failing, so a bad filter
 * never turns into an error reply. Its output order is fixed, which lets equal searches share the
 * cache file derived from the path.
 */
#include "player/stations_route.hpp"

#include <charconv>
#include <map>
#include <optional>
#include <system_error>

#include "util/query.hpp"

namespace tw::player {

namespace {

constexpr std::size_t kFilterMaxBytes = 159;
constexpr long long kMaxOffset = 100000;
constexpr const char* kFilterKeys[] = {"name", "countrycode", "tag", "language", "codec"};

// A signed decimal number; anything else, negative or above the last page is 0.
long long parseOffset(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    std::string_view s = *text;
    if (s.front() == '+') s.remove_prefix(1);
    long long v = 0;
    // std::from_chars takes a minus sign but no plus, hence the strip above. It must also use up
    // the whole text: "20x" stops after 20 and gives 0.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    if (v < 0 || v > kMaxOffset) return 0;
    return v;
}

}  // namespace

std::string searchPath(std::string_view rawQuery) {
    QueryPairs query = parseQuery(rawQuery);
    // The first pair with a key decides, even when its value is empty and a later one is not.
    auto first = [&](std::string_view key) -> std::optional<std::string> {
        for (auto& [k, v] : query)
            if (k == key) return v;
        return std::nullopt;
    };

    std::map<std::string, std::string> params{
        {"limit", "100"}, {"order", "clickcount"}, {"reverse", "true"}, {"hidebroken", "true"}};
    for (const char* key : kFilterKeys) {
        auto v = first(key);
        // The length is measured before escaping. A value that is too long is dropped, which
        // widens the search.
        if (v && !v->empty() && v->size() <= kFilterMaxBytes) params[key] = *v;
    }
    params["offset"] = std::to_string(parseOffset(first("offset")));

    // With tag=jazz as the only input the result is
    // /json/stations/search?hidebroken=true&limit=100&offset=0&order=clickcount&reverse=true&tag=jazz.
    std::string path = "/json/stations/search?";
    bool firstPair = true;
    for (const auto& [k, v] : params) {  // std::map orders keys by byte value
        if (!firstPair) path.push_back('&');
        firstPair = false;
        path += queryEscape(k) + "=" + queryEscape(v);
    }
    return path;
}

std::filesystem::path searchCacheFile(const std::filesystem::path& dataDir,
                                      std::string_view searchPath) {
    return directoryCacheFile(dataDir, searchPath);
}

http::Handler stationsHandler(const Services& services) {
    return [&services](http::ResponseWriter& w, http::Request& r) {
        serveFromDirectory(services, w, r, searchPath(r.rawQuery));
    };
}

}  // namespace tw::player
