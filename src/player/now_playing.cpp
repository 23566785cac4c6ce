#include "player/now_playing.hpp"

#include <re2/re2.h>

#include "core/strings.hpp"
#include "player/white_space.hpp"

namespace tw::player {

namespace {

const RE2& titlePattern() {
    // Latin-1 mode: the block is raw bytes, so "." must match any byte but
    // a line feed, whatever the encoding of the title.
    static const RE2 re("(?i)StreamTitle='(.*?)';", RE2::Latin1);
    return re;
}

std::string latin1ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char c : s) appendUtf8(out, c);
    return out;
}

std::string decodeTitle(std::string_view raw, const TitleCharset& charset) {
    const platform::Charset* legacy = charset.fixed;
    if (!legacy) {
        if (validUtf8(raw)) return std::string(raw);
        legacy = charset.fallback;
    }
    if (legacy) {
        // A system without the converter shows the title as before.
        if (auto text = platform::decodeToUtf8(raw, *legacy)) return *text;
    }
    return latin1ToUtf8(raw);
}

}  // namespace

std::optional<std::string> trackTitle(std::string_view block, const TitleCharset& charset) {
    while (!block.empty() && block.back() == '\0') block.remove_suffix(1);
    re2::StringPiece text(block.data(), block.size()), captured;
    if (!RE2::PartialMatch(text, titlePattern(), &captured)) return std::nullopt;
    std::string_view raw(captured.data(), captured.size());
    std::string title = decodeTitle(raw, charset);
    return std::string(trimUnicodeSpace(title));
}

bool validTrackId(std::string_view id) {
    if (id.empty() || id.size() > 80) return false;
    for (char c : id) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

NowPlaying::NowPlaying(Clock clock) : clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point NowPlaying::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void NowPlaying::setTrack(std::string_view id, std::string_view title) {
    if (!validTrackId(id)) return;
    auto t = now();
    std::lock_guard lock(mu_);
    std::erase_if(entries_, [&](const auto& e) { return t - e.second.Updated > kMaxAge; });
    // At the limit one entry goes, whichever the map yields first (it may be
    // this id's own, which is stored again just below).
    if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin());
    entries_.insert_or_assign(std::string(id), trackInfo{std::string(title), t});
}

trackInfo NowPlaying::lookup(std::string_view id) const {
    std::lock_guard lock(mu_);
    auto it = entries_.find(std::string(id));
    return it == entries_.end() ? trackInfo{} : it->second;
}

std::size_t NowPlaying::size() const {
    std::lock_guard lock(mu_);
    return entries_.size();
}

}  // namespace tw::player
