/*
 * Interprets two of the station's header values: the metadata interval and the content type, which
 * decides whether the stream is relayed at all.
 */
#include "player/stream_format.hpp"

#include <charconv>
#include <string>

#include "core/strings.hpp"
#include "util/media_type.hpp"

namespace tw::player {

std::optional<std::int64_t> parseMetaInt(std::string_view value) {
    if (!value.empty() && value.front() == '+') {
        value.remove_prefix(1);
        // Without this test "+-5" would lose its plus and then parse as -5.
        if (!value.empty() && (value.front() == '-' || value.front() == '+')) return std::nullopt;
    }
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n, 10);
    // Leftover text, no digits or a number beyond 64 bits gives nothing; zero and negative numbers
    // are returned for the caller to judge.
    if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return n;
}

bool acceptedStreamType(std::string_view contentType) {
    std::string type = parseMediaType(contentType);
    return startsWith(type, "audio/") || type == "application/octet-stream" ||
           type == "application/ogg";
}

}  // namespace tw::player
