/*
 * Covers how a recorded song gets its download name. `extensionFor` picks an extension from the
 * stream's media type, `songFileName` joins it to a cleaned title, and `attachmentHeader` wraps a
 * finished name for the HTTP response.
 */
#include <gtest/gtest.h>

#include "player/capture/file_name.hpp"

namespace tw::test {
namespace {

using player::capture::attachmentHeader;
using player::capture::extensionFor;
using player::capture::songFileName;

// Case and parameters of the type are ignored. An unknown or empty type gives ".bin", so there is
// an extension in either case.
TEST(CaptureFileName, ExtensionFromTheStreamType) {
    const std::pair<const char*, const char*> cases[] = {
        {"audio/mpeg", ".mp3"},        {"Audio/MPEG; bitrate=128", ".mp3"},
        {"audio/aacp", ".aac"},        {"audio/aac", ".aac"},
        {"application/ogg", ".ogg"},   {"audio/ogg", ".ogg"},
        {"audio/opus", ".opus"},       {"audio/flac", ".flac"},
        {"audio/x-wav", ".wav"},       {"application/octet-stream", ".bin"},
        {"audio/x-something", ".bin"}, {"", ".bin"},
    };
    for (const auto& [type, ext] : cases) EXPECT_EQ(extensionFor(type), ext) << type;
}

// Each forbidden or control character becomes one underscore, so tab and newline give "__". Runs
// of spaces shrink to one, and spaces and dots at the ends go. A title with nothing left becomes
// "song". Windows device names get a leading underscore in any case, even before an extension
// ("nul.txt"), but CONCERT and COM0 are not device names.
TEST(CaptureFileName, SafeOnEveryDesktop) {
    const std::pair<std::string, std::string> cases[] = {
        {"Artist - Title", "Artist - Title.mp3"},
        {"Björk – Jóga", "Björk – Jóga.mp3"},
        {"AC/DC: Who\\Made*Who? \"Live\" <1986> | B-side",
         "AC_DC_ Who_Made_Who_ _Live_ _1986_ _ B-side.mp3"},
        {"/\\:*?\"<>|", "_________.mp3"},
        {"  spaced \t\n  out  ", "spaced __ out.mp3"},
        {"a    b", "a b.mp3"},
        {"...hidden...", "hidden.mp3"},
        {"", "song.mp3"},
        {"   ", "song.mp3"},
        {"..", "song.mp3"},
        {"CON", "_CON.mp3"},
        {"lpt3", "_lpt3.mp3"},
        {"nul.txt", "_nul.txt.mp3"},
        {"CONCERT", "CONCERT.mp3"},
        {"COM0", "COM0.mp3"},
        {"evil\u202Egpj.exe", "evil_gpj.exe.mp3"},
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte.mp3"},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(songFileName(title, ".mp3"), name) << title;
}

TEST(CaptureFileName, LongTitlesAreCutOnACharacterBoundary) {
    std::string title;
    for (int i = 0; i < 60; ++i) title += "é";  // two bytes each
    std::string name = songFileName(title, ".aac");
    // The limit of 100 bytes applies to the title alone: 120 bytes are cut to 100, then the
    // extension adds 4.
    EXPECT_EQ(name.size(), 100u + 4u);
    EXPECT_EQ(name.substr(0, 100), title.substr(0, 100));
    std::string odd = "x" + title;  // the cut would fall inside a character
    name = songFileName(odd, ".aac");
    // One byte for "x" plus 49 whole characters of two bytes makes 99.
    EXPECT_EQ(name, odd.substr(0, 99) + ".aac");
    // A cut that leaves a trailing space drops it.
    name = songFileName(std::string(99, 'a') + " bc", ".mp3");
    EXPECT_EQ(name, std::string(99, 'a') + ".mp3");
}

// The plain form is ASCII with one underscore per replaced character, not per byte, and "%" is
// replaced too. The `filename*` form carries the exact name as percent-encoded UTF-8. Apostrophes
// are encoded there because they delimit the charset prefix.
TEST(CaptureFileName, AttachmentHeaderCarriesBothForms) {
    const std::pair<std::string, std::string> cases[] = {
        {"Artist - Title.mp3",
         "attachment; filename=\"Artist - Title.mp3\"; "
         "filename*=UTF-8''Artist%20-%20Title.mp3"},
        {"Björk – Jóga.mp3",
         "attachment; filename=\"Bj_rk _ J_ga.mp3\"; "
         "filename*=UTF-8''Bj%C3%B6rk%20%E2%80%93%20J%C3%B3ga.mp3"},
        {"100% (live); 'x'.aac",
         "attachment; filename=\"100_ (live); 'x'.aac\"; "
         "filename*=UTF-8''100%25%20%28live%29%3B%20%27x%27.aac"},
    };
    for (const auto& [name, header] : cases) EXPECT_EQ(attachmentHeader(name), header) << name;
}

}  // namespace
}  // namespace tw::test
