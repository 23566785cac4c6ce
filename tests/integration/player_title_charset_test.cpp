// Titles of a legacy encoding through the real server: /stream told the
// station's charset, /metadata, /tracks and the saved song's file name all
// carry the decoded text.
#include <boost/json.hpp>
#include <future>

#include "player_capture_fixture.hpp"
#include "player_capture_station.hpp"
#include "support/eventually.hpp"

namespace tw::test {
namespace {

const std::string kId = "6b1f3c2e-5d4a-4e8f-9a0b-1c2d3e4f5a6b";

// "Кино - Группа крови" and "Ария - Ангел" as a Windows-1251 station sends them.
const std::string kFirst = "\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8";
const std::string kSecond = "\xC0\xF0\xE8\xFF - \xC0\xED\xE3\xE5\xEB";

std::string percentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The UTF-8 file name of a Content-Disposition header.
std::string utf8FileName(const std::string& disposition) {
    const std::string mark = "filename*=UTF-8''";
    auto at = disposition.find(mark);
    return at == std::string::npos ? "" : percentDecoded(disposition.substr(at + mark.size()));
}

TEST(TitleCharset, TheStationsCharsetReachesTitlesTracksAndFileNames) {
    struct Case {
        std::string query;
        std::string first, second;  // UTF-8
    };
    const Case cases[] = {
        {"&guess=windows-1251",
         "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE - \xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0 "
         "\xD0\xBA\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB8",
         "\xD0\x90\xD1\x80\xD0\xB8\xD1\x8F - \xD0\x90\xD0\xBD\xD0\xB3\xD0\xB5\xD0\xBB"},
        // KOI8-R chosen by hand reads the same bytes as other letters.
        {"&enc=koi8-r",
         "\xD0\xB9\xD0\xA5\xD0\x9C\xD0\x9D - \xD1\x86\xD0\x9F\xD0\xA1\xD0\x9E\xD0\x9E\xD0\xAE "
         "\xD0\x99\xD0\x9F\xD0\x9D\xD0\x91\xD0\xA5",
         "\xD1\x8E\xD0\x9F\xD0\xA5\xD0\xAA - \xD1\x8E\xD0\x9C\xD0\xA6\xD0\x95\xD0\x9A"},
        // Nothing said: Latin-1, as before.
        {"",
         "\xC3\x8A\xC3\xA8\xC3\xAD\xC3\xAE - \xC3\x83\xC3\xB0\xC3\xB3\xC3\xAF\xC3\xAF\xC3\xA0 "
         "\xC3\xAA\xC3\xB0\xC3\xAE\xC3\xA2\xC3\xA8",
         "\xC3\x80\xC3\xB0\xC3\xA8\xC3\xBF - \xC3\x80\xC3\xAD\xC3\xA3\xC3\xA5\xC3\xAB"},
        // A label not offered is no charset.
        {"&guess=utf-7",
         "\xC3\x8A\xC3\xA8\xC3\xAD\xC3\xAE - \xC3\x83\xC3\xB0\xC3\xB3\xC3\xAF\xC3\xAF\xC3\xA0 "
         "\xC3\xAA\xC3\xB0\xC3\xAE\xC3\xA2\xC3\xA8",
         "\xC3\x80\xC3\xB0\xC3\xA8\xC3\xBF - \xC3\x80\xC3\xAD\xC3\xA3\xC3\xA5\xC3\xAB"},
    };
    TempDir work;
    StationAudio audio = encodeAudio(work.path(), "mp3", 12);
    ASSERT_FALSE(audio.bytes.empty()) << "ffmpeg and ffprobe must be installed";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        IcyStation station(icyPlan(audio.bytes, 8192, {kFirst, kSecond, "Now"}), audio.contentType,
                           8192, true);
        CapturePlayer player;
        auto listening = std::async(std::launch::async,
                                    [&] { return player.stream(station.url(), kId, c.query); });
        boost::json::array tracks;
        ASSERT_TRUE(eventually([&] {
            auto r = player.call("tracks?id=" + kId);
            if (r.status != 200) return false;
            tracks = boost::json::parse(r.body).as_object().at("tracks").as_array();
            return tracks.size() == 3;
        }));
        EXPECT_EQ(tracks[0].at("title").as_string(), c.first);
        EXPECT_EQ(tracks[1].at("title").as_string(), c.second);
        EXPECT_EQ(tracks[2].at("title").as_string(), "Now");
        EXPECT_EQ(player.call("metadata?id=" + kId).body, "{\"title\":\"Now\"}\n");
        auto saved = player.call("track?id=" + kId + "&track=2");
        EXPECT_EQ(saved.status, 200);
        EXPECT_EQ(utf8FileName(saved.header("Content-Disposition")), c.second + ".mp3");
        station.release();
        EXPECT_EQ(listening.get().status, 200);
    }
}

}  // namespace
}  // namespace tw::test
