#pragma once
// The now-playing store: the last ICY title seen on each relayed stream,
// keyed by the connection id the page sent to /stream.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/text_decode.hpp"

namespace tw::player {

struct trackInfo {
    std::string Title;                              // UTF-8, may be empty
    std::chrono::steady_clock::time_point Updated;  // when the title was recorded
};

// How a station's titles are read. fixed: always this charset. Otherwise
// UTF-8 when the title is valid UTF-8, else fallback (Latin-1 when none).
struct TitleCharset {
    const platform::Charset* fixed = nullptr;
    const platform::Charset* fallback = nullptr;
};

// The title of a metadata block's StreamTitle field, trimmed and in UTF-8;
// nullopt when the block has no such field (an empty title is a title).
std::optional<std::string> trackTitle(std::string_view block, const TitleCharset& charset = {});

// True for 1 to 80 ASCII letters, digits and hyphens.
bool validTrackId(std::string_view id);

class NowPlaying {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::minutes kMaxAge{10};
    static constexpr std::size_t kMaxEntries = 128;

    // clock stands in for the monotonic clock in tests.
    explicit NowPlaying(Clock clock = {});

    // Records title for id; ages out old entries and keeps at most 128.
    // An id that is not valid leaves the store untouched.
    void setTrack(std::string_view id, std::string_view title);
    // The entry for id, or an empty one; entries are not aged here.
    trackInfo lookup(std::string_view id) const;
    std::size_t size() const;

  private:
    std::chrono::steady_clock::time_point now() const;

    Clock clock_;
    mutable std::mutex mu_;
    std::unordered_map<std::string, trackInfo> entries_;
};

}  // namespace tw::player
