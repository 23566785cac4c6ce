#include "player/playlist.hpp"

#include <re2/re2.h>

#include <boost/url.hpp>

#include "core/strings.hpp"
#include "net/client.hpp"
#include "player/white_space.hpp"
#include "util/query.hpp"

namespace tw::player {

namespace {

const RE2& uriAttribute() {
    // Latin-1: playlist text is taken as raw bytes.
    static const RE2 re("URI=\"([^\"\\r\\n]+)\"", RE2::Latin1);
    return re;
}

bool protectedKey(std::string_view line) {
    if (!startsWith(line, "#EXT-X-KEY:") && !startsWith(line, "#EXT-X-SESSION-KEY:")) return false;
    auto has = [&](std::string_view s) { return line.find(s) != std::string_view::npos; };
    return (has("KEYFORMAT=") && !has("KEYFORMAT=\"identity\"")) || has("METHOD=SAMPLE-AES");
}

// Rewrites the URI attributes of one tag line; every match is visited even
// after a failure, but a failed line is never used.
Result<std::string> rewriteTag(std::string_view line, std::string_view base) {
    std::string out;
    std::optional<Error> failed;
    re2::StringPiece input(line.data(), line.size());
    std::size_t pos = 0;
    re2::StringPiece groups[2];
    while (pos <= line.size() &&
           uriAttribute().Match(input, pos, line.size(), RE2::UNANCHORED, groups, 2)) {
        std::size_t start = groups[0].data() - line.data();
        std::size_t end = start + groups[0].size();
        out.append(line.substr(pos, start - pos));
        auto addr = relayAddress(std::string_view(groups[1].data(), groups[1].size()), base);
        if (addr) {
            out += "URI=\"" + *addr + "\"";
        } else if (!failed) {
            failed = addr.error();
        }
        pos = end;  // the pattern never matches empty text
    }
    if (failed) return *failed;
    out.append(line.substr(std::min(pos, line.size())));
    return out;
}

}  // namespace

Result<std::string> relayAddress(std::string_view ref, std::string_view base) {
    // The base is escaped as for the fetch before the strict parse, so a
    // playlist address with a space or non-ASCII byte still resolves.
    std::string wireBase = net::wireURL(base);
    if (!boost::urls::parse_uri(wireBase)) return Error{"Invalid base URL"};
    auto resolved = net::resolveReference(base, ref);
    if (!resolved) return Error{"Invalid URI reference"};
    auto valid = net::validURL(*resolved);
    if (!valid) return valid.error();
    return "hls?url=" + queryEscape(*resolved);
}

Result<std::string> rewritePlaylist(std::string_view body, std::string_view base) {
    std::string out;
    out.reserve(body.size() + body.size() / 2);
    while (!body.empty()) {
        auto lf = body.find('\n');
        std::string_view line = body.substr(0, lf);
        body = lf == std::string_view::npos ? std::string_view{} : body.substr(lf + 1);
        if (line.size() >= kMaxPlaylistLine) return Error{"Playlist line too long"};
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        line = trimUnicodeSpace(line);
        if (line.empty()) {
            out.push_back('\n');
        } else if (line.front() == '#') {
            auto tag = rewriteTag(line, base);
            if (!tag) return tag.error();
            if (protectedKey(*tag)) return Error{"Protected stream"};
            out += *tag;
            out.push_back('\n');
        } else {
            auto addr = relayAddress(line, base);
            if (!addr) return addr.error();
            out += *addr;
            out.push_back('\n');
        }
    }
    return out;
}

}  // namespace tw::player
