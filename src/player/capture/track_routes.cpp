/*
 * Answers the two HTTP routes over the capture store: a JSON list of a stream's tracks, and the
 * download of one finished track. Each handler asks the store first and sends its error before
 * setting any header of a good answer. The store pointer is captured as it is, so a store must
 * outlive its handlers.
 */
#include "player/capture/track_routes.hpp"

#include <boost/json.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

#include "player/capture/file_name.hpp"

namespace tw::player::capture {

namespace {

std::string utcText(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps times before 1970 right: one second before the epoch
    // gives 1969-12-31 and a remainder of 23:59:59.
    auto day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss hms{floor<seconds>(t - day)};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()));
    return buf;
}

// Accepts a whole decimal number from 1 up: "7" gives 7, while "", "0", "+7", "7x" and a value too
// large for int give nullopt.
std::optional<int> trackNumber(const std::string& text) {
    int n = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || p != text.data() + text.size() || n < 1) return std::nullopt;
    return n;
}

void serveTrack(http::ResponseWriter& w, const http::Request& r, const Store* store) {
    auto number = trackNumber(r.query("track"));
    // Holds the file for the whole download. The input stream is declared later, so it closes
    // before this lets go of the file.
    TrackDownload d;
    Lookup found = store && number ? store->find(r.query("id"), *number, d) : Lookup::unknown;
    if (found == Lookup::running) return http::plainError(w, 409, "Song still playing");
    std::ifstream in;
    if (found == Lookup::found) in.open(d.path(), std::ios::binary);
    // The lookup is tested as well because a stream that was never opened does not report failure.
    if (found != Lookup::found || !in) return http::plainError(w, 404, "Unknown song");

    w.header().set("Content-Type", d.mediaType);
    w.header().set("Content-Length", std::to_string(d.track.bytes));
    w.header().set("Content-Disposition",
                   attachmentHeader(songFileName(d.track.title, extensionFor(d.mediaType))));
    w.header().set("Cache-Control", "no-store");
    constexpr std::size_t kChunk = 64 * 1024;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    std::uint64_t left = d.track.bytes;
    // Sends no more than the size taken at lookup: 150000 bytes go as 65536, 65536 and 18928. A
    // file that ends sooner, or a failed write, ends the loop early.
    while (left > 0) {
        in.read(buf.get(), std::streamsize(std::min<std::uint64_t>(kChunk, left)));
        auto got = std::size_t(in.gcount());
        if (got == 0 || !w.write(std::string_view(buf.get(), got))) return;
        left -= got;
    }
}

}  // namespace

std::string tracksJson(const std::vector<SavedTrack>& tracks) {
    boost::json::array list;
    for (const auto& t : tracks) {
        list.push_back(boost::json::object{
            {"track", t.number},
            {"title", t.title},
            {"start", utcText(t.start)},
            {"seconds", std::round(t.seconds * 1000) / 1000},
            {"bytes", t.bytes},
            {"complete", !t.joinedLate && !t.running},
            {"joinedLate", t.joinedLate},
            {"running", t.running},
        });
    }
    return boost::json::serialize(boost::json::object{{"tracks", std::move(list)}}) + "\n";
}

http::Handler tracksRoute(const Store* store) {
    return [store](http::ResponseWriter& w, http::Request& r) {
        // A known stream without tracks is not an error: it answers with an empty "tracks" array,
        // and only nullopt gives 404.
        auto tracks = store ? store->list(r.query("id")) : std::nullopt;
        if (!tracks) return http::plainError(w, 404, "Unknown stream");
        w.header().set("Content-Type", "application/json");
        w.header().set("Cache-Control", "no-store");
        (void)w.write(tracksJson(*tracks));
    };
}

http::Handler trackRoute(const Store* store) {
    return [store](http::ResponseWriter& w, http::Request& r) { serveTrack(w, r, store); };
}

}  // namespace tw::player::capture
