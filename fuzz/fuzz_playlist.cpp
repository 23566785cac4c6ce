// HLS playlist detection and rewriting: every rewritten address points back
// at the relay, every output line is trimmed and ends in one line feed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/hls_route.hpp"
#include "player/playlist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    (void)tw::player::looksLikePlaylist(in.substr(0, 1024), "application/vnd.apple.mpegurl",
                                        "https://radio.example/live/index.m3u8");
    (void)tw::player::looksLikePlaylist(in, "", "https://radio.example/a.ts");
    auto out = tw::player::rewritePlaylist(in, "https://radio.example/live/index.m3u8");
    if (out) {
        std::string_view text = *out;
        while (!text.empty()) {
            auto nl = text.find('\n');
            if (nl == std::string_view::npos) std::abort();  // a line without its line feed
            auto line = text.substr(0, nl);
            if (!line.empty() && (line.back() == '\r' || line.back() == ' ')) std::abort();
            if (!line.empty() && line[0] != '#' && !line.starts_with("hls?url=")) std::abort();
            text.remove_prefix(nl + 1);
        }
    }
    auto ref = tw::player::relayAddress(in, "https://radio.example/live/index.m3u8");
    if (ref && !ref->starts_with("hls?url=")) std::abort();
    return 0;
}
