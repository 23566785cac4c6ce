/*
 * Collects icon addresses from the link tags of an HTML page. One pattern finds the tags, a second
 * splits each into attributes, and every href whose rel mentions an icon is decoded,
 * percent-encoded where needed and resolved against the page's address. Only https results are
 * kept. They come back in page order, with the Apple ones moved to the end.
 */
#include "setup/icon/icon_candidates.hpp"

#include <re2/re2.h>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <map>
#include <optional>

#include "core/strings.hpp"
#include "net/client.hpp"
#include "setup/icon/html_unescape.hpp"

namespace tw::setup {
namespace {

// The word boundary keeps out longer tag names that begin with "link". The pattern is compiled
// once, on the first call.
const RE2& linkTagPattern() {
    // One group around the whole tag so that FindAndConsume hands it over.
    static const RE2 re(R"((?is)(<link\b[^>]*>))");
    return re;
}

const RE2& attributePattern() {
    // At most one of the three value groups takes part in a match: double-quoted, single-quoted or
    // bare. The others come back empty.
    static const RE2 re(R"re((?is)([a-z][a-z0-9_-]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re");
    return re;
}

// Names are lower-cased for lookup. Attributes with an empty value are left out, so the caller
// sees them as missing.
std::map<std::string, std::string> attributes(std::string_view tag) {
    std::map<std::string, std::string> out;
    re2::StringPiece input(tag.data(), tag.size());
    re2::StringPiece name, dq, sq, bare;
    while (RE2::FindAndConsume(&input, attributePattern(), &name, &dq, &sq, &bare)) {
        re2::StringPiece value = !dq.empty() ? dq : !sq.empty() ? sq : bare;
        if (value.empty()) continue;
        out[toLower(std::string_view(name.data(), name.size()))] =
            htmlUnescape(std::string_view(value.data(), value.size()));
    }
    return out;
}

// Bytes a URI may not hold literally are percent-encoded first, as browsers
// do with hrefs (and as station addresses are); control characters make the
// reference unusable.
std::optional<std::string> uriText(std::string_view href) {
    // With a signed char, the bytes of UTF-8 text would be negative, fall below 0x20 and make the
    // reference unusable.
    for (unsigned char c : href)
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    return net::wireURL(href);
}

std::optional<std::string> resolveHttps(const boost::urls::url_view& base, std::string_view href) {
    auto text = uriText(href);
    if (!text) return std::nullopt;
    auto ref = boost::urls::parse_uri_reference(*text);
    if (!ref) return std::nullopt;
    boost::urls::url resolved;
    if (!boost::urls::resolve(base, *ref, resolved)) return std::nullopt;
    if (toLower(std::string_view(resolved.scheme())) != "https") return std::nullopt;
    // The standard text form writes the scheme in lower case.
    resolved.set_scheme_id(boost::urls::scheme::https);
    return std::string(resolved.buffer());
}

}  // namespace

std::vector<std::string> iconCandidates(std::string_view page, std::string_view pageAddress) {
    std::vector<std::string> first, apple;
    auto base = boost::urls::parse_uri(pageAddress);
    // parse_uri needs a scheme, so a relative page address gives an empty list.
    if (!base) return first;

    re2::StringPiece input(page.data(), page.size());
    re2::StringPiece tag;
    while (RE2::FindAndConsume(&input, linkTagPattern(), &tag)) {
        auto attrs = attributes(std::string_view(tag.data(), tag.size()));
        // A missing attribute reads as an empty string, which the test below rejects.
        std::string rel = toLower(attrs["rel"]);
        const std::string& href = attrs["href"];
        // A substring test, so "shortcut icon" and "apple-touch-icon" both count.
        if (rel.find("icon") == std::string::npos || href.empty()) continue;
        auto address = resolveHttps(*base, href);
        if (!address) continue;
        (rel.find("apple") != std::string::npos ? apple : first).push_back(std::move(*address));
    }
    // Apple icons come last, so the caller reaches them only after the page's other icons.
    first.insert(first.end(), apple.begin(), apple.end());
    return first;
}

}  // namespace tw::setup
