/*
 * Looks for an icon on the maker's site and leaves a usable one on disk in ICO form. A valid icon
 * already there ends the work at once. Otherwise the home page is fetched, the addresses it names
 * are queued ahead of the two conventional ones, and they are tried in turn until one gives an
 * icon. One deadline, fixed at the start, covers the page, the candidates and the conversion of
 * images. A candidate that fails only moves the search on, while running out of time ends it.
 */
#include "setup/icon/brand.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "setup/icon/ico.hpp"
#include "setup/icon/icon_candidates.hpp"

namespace tw::setup {
namespace {

// Applies to the home page and to each icon alike: 2,097,152 bytes.
constexpr std::size_t kSizeLimit = 2 * 1024 * 1024;
constexpr std::size_t kSvgSniffLength = 1024;

// An empty file gives an empty string, not nullopt; the caller's validICO then refuses it.
std::optional<std::string> readWholeFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return std::nullopt;
    std::string out;
    // The last read usually fails for being short yet still delivers bytes: a 20000-byte file
    // gives 16384, then a failed read with a count of 3616. Hence the loop tests the count as
    // well.
    char buf[16384];
    while (f.read(buf, sizeof buf) || f.gcount() > 0) out.append(buf, std::size_t(f.gcount()));
    if (f.bad()) return std::nullopt;
    return out;
}

// Writes the whole file with permissions 0644; a failed write leaves no
// partial file behind.
bool writeFile(const std::filesystem::path& p, std::string_view bytes) {
    {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        if (f) f.write(bytes.data(), std::streamsize(bytes.size()));
        // Closing flushes the buffer, so an error such as a full disk shows in the stream's state
        // before the check below.
        if (f) f.close();
        if (!f) {
            std::error_code ec;
            std::filesystem::remove(p, ec);
            return false;
        }
    }
    // A failure to set the permissions is ignored: the content is complete, so the file counts as
    // written.
    std::error_code ec;
    std::filesystem::permissions(
        p,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
            std::filesystem::perms::group_read | std::filesystem::perms::others_read,
        ec);
    return true;
}

bool looksLikeSvg(std::string_view body) {
    // The test for "<html" keeps out a web page that merely has an inline SVG near its top, such
    // as an error page sent with a success status.
    std::string head = toLower(body.substr(0, kSvgSniffLength));
    return head.find("<svg") != std::string::npos && head.find("<html") == std::string::npos;
}

// "/favicon.ico" and "/favicon.png" on the maker's own site.
std::vector<std::string> fallbacks(std::string_view makerHome) {
    std::vector<std::string> out;
    auto base = boost::urls::parse_uri(makerHome);
    if (!base) return out;
    for (const char* path : {"/favicon.ico", "/favicon.png"}) {
        boost::urls::url u;
        if (boost::urls::resolve(*base, *boost::urls::parse_relative_ref(path), u))
            out.emplace_back(u.buffer());
    }
    return out;
}

using Clock = std::chrono::steady_clock;

// A fetch that ends by the deadline: when less than the client's own time
// limit is left, a client limited to what is left makes the request.
std::optional<Result<Fetched>> fetchBy(SiteClient& client, std::string_view address,
                                       Clock::time_point deadline) {
    // Rounding up keeps a remainder of 0.4 ms as 1 ms; rounding down would make it 0 and count as
    // expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds(0)) return std::nullopt;
    if (left >= client.options().timeout) return fetch(client, address, kSizeLimit);
    SiteOptions shorter = client.options();
    shorter.timeout = left;
    SiteClient last(shorter);
    return fetch(last, address, kSizeLimit);
}

}  // namespace

bool brand(SiteClient& client, std::string_view makerHome, const std::filesystem::path& dir,
           const BrandLimits& limits) {
    const auto deadline = Clock::now() + limits.total;
    const auto icoPath = dir / "brand.ico";
    const auto svgPath = dir / "brand.svg";
    const auto sourcePath = dir / "brand-source.txt";

    if (auto existing = readWholeFile(icoPath); existing && validICO(*existing)) return true;

    std::vector<std::string> candidates;
    // Without a page the list stays empty and only the fallbacks remain. Relative links are
    // resolved against the address reached after redirects.
    if (auto page = fetchBy(client, makerHome, deadline); page && *page)
        candidates = iconCandidates((*page)->body, (*page)->finalAddress);
    for (auto& f : fallbacks(makerHome)) candidates.push_back(std::move(f));

    std::set<std::string> tried;
    for (const auto& candidate : candidates) {
        // Failed fetches count towards the limit, repeated addresses do not.
        if (tried.size() >= limits.maxCandidates) return false;
        if (!tried.insert(candidate).second) continue;
        auto fetched = fetchBy(client, candidate, deadline);
        if (!fetched) return false;
        auto& got = *fetched;
        if (!got) continue;
        std::string icon;
        if (validICO(got->body)) {
            icon = std::move(got->body);
        } else if (auto converted = icoFromImage(got->body, deadline)) {
            icon = std::move(*converted);
        } else {
            // An SVG is only set aside: the search goes on, and a later candidate may still give
            // an ICO and overwrite the source note.
            if (looksLikeSvg(got->body)) {
                writeFile(svgPath, got->body);
                writeFile(sourcePath, got->finalAddress);
            }
            continue;
        }
        if (!writeFile(icoPath, icon)) continue;
        // Where the icon came from, after any redirect.
        writeFile(sourcePath, got->finalAddress);
        return true;
    }
    return false;
}

bool brand(const SetupConfig& config, const std::filesystem::path& installDir) {
    // The members are given by position, so the default timeout has to be spelled out to reach the
    // one after it.
    SiteClient client(SiteOptions{config.siteCaFile, SiteOptions{}.timeout, config.siteAllow});
    return brand(client, config.makerHome, installDir);
}

}  // namespace tw::setup
