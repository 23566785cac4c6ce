/*
 * Decides from a request's conditional headers whether to serve the content, answer 304 or answer
 * 412, and which Range value survives. Each header has a helper that reduces it to a Cond, and
 * evaluatePreconditions() asks them in a fixed order in which a tag condition displaces its date
 * counterpart. Tag lists go through scanList(), which takes the strong or weak comparison as a
 * parameter.
 */
#include "http/preconditions.hpp"

#include <chrono>
#include <utility>

#include "core/strings.hpp"

namespace tw::http {

namespace {

using std::chrono::floor;
using std::chrono::seconds;

// none means the header is absent or cannot be used, so the next condition decides; yes and no say
// whether the condition holds.
enum class Cond { none, yes, no };

std::string_view trimBlank(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits one entity tag (W/"x" or "x") off the front; {"", ""} when the
// text does not start with one.
std::pair<std::string_view, std::string_view> scanETag(std::string_view s) {
    s = trimBlank(s);
    std::size_t start = startsWith(s, "W/") ? 2 : 0;
    // start is 2 only when the prefix was found, so the subtraction cannot wrap, and the size test
    // keeps s[start] in range.
    if (s.size() - start < 2 || s[start] != '"') return {};
    for (std::size_t i = start + 1; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"') return {s.substr(0, i + 1), s.substr(i + 1)};
        // A comma is legal inside the quotes, so lists are cut at closing quotes: "a,b", "c"
        // yields the tag "a,b" and leaves , "c" for the next round.
        if (!(c == 0x21 || (c >= 0x23 && c <= 0x7E) || c >= 0x80)) return {};
    }
    return {};
}

bool strongMatch(std::string_view a, std::string_view b) {
    // A weak tag starts with W, so W/"x" does not match even itself here, and an empty tag matches
    // nothing.
    return a == b && !a.empty() && a.front() == '"';
}

bool weakMatch(std::string_view a, std::string_view b) {
    if (startsWith(a, "W/")) a.remove_prefix(2);
    if (startsWith(b, "W/")) b.remove_prefix(2);
    return a == b;
}

bool isGetOrHead(const Request& r) {
    return r.method == "GET" || r.method == "HEAD";
}

bool unknown(FileTime t) {
    return t.time_since_epoch().count() == 0;
}

// Walks a list of entity tags; returns the verdict of the first match, or
// `noMatch` when none matched.
template <class Match>
Cond scanList(std::string_view list, Cond onMatch, Cond noMatch, Match match) {
    for (;;) {
        list = trimBlank(list);
        if (list.empty()) break;
        if (list.front() == ',') {
            list.remove_prefix(1);
            continue;
        }
        // The star matches without consulting the comparison, so it holds even when the
        // representation has no tag.
        if (list.front() == '*') return onMatch;
        auto [tag, rest] = scanETag(list);
        // A malformed entry ends the scan; matches before it have already returned, and whatever
        // follows is ignored.
        if (tag.empty()) break;
        if (match(tag)) return onMatch;
        list = rest;
    }
    return noMatch;
}

Cond ifMatch(const Request& r, std::string_view etag) {
    std::string im = r.headers.value("If-Match");
    if (im.empty()) return Cond::none;
    return scanList(im, Cond::yes, Cond::no,
                    [&](std::string_view t) { return strongMatch(t, etag); });
}

Cond ifNoneMatch(const Request& r, std::string_view etag) {
    std::string inm = r.headers.value("If-None-Match");
    if (inm.empty()) return Cond::none;
    return scanList(inm, Cond::no, Cond::yes,
                    [&](std::string_view t) { return weakMatch(t, etag); });
}

Cond ifUnmodifiedSince(const Request& r, FileTime modTime) {
    std::string ius = r.headers.value("If-Unmodified-Since");
    if (ius.empty() || unknown(modTime)) return Cond::none;
    auto t = parseHttpDate(ius);
    if (!t) return Cond::none;
    // Header dates carry whole seconds. Without the floor, a file changed at 37.9 s would count as
    // newer than the 37 s date that describes it.
    return floor<seconds>(modTime) <= *t ? Cond::yes : Cond::no;
}

Cond ifModifiedSince(const Request& r, FileTime modTime) {
    if (!isGetOrHead(r)) return Cond::none;
    std::string ims = r.headers.value("If-Modified-Since");
    if (ims.empty() || unknown(modTime)) return Cond::none;
    auto t = parseHttpDate(ims);
    if (!t) return Cond::none;
    return floor<seconds>(modTime) <= *t ? Cond::no : Cond::yes;
}

Cond ifRange(const Request& r, std::string_view etag, FileTime modTime) {
    if (!isGetOrHead(r)) return Cond::none;
    std::string ir = r.headers.value("If-Range");
    if (ir.empty()) return Cond::none;
    auto [tag, rest] = scanETag(ir);
    // A well-formed tag settles the matter alone, and weak tags fail because ranges of differing
    // bytes must not be joined.
    if (!tag.empty()) return strongMatch(tag, etag) ? Cond::yes : Cond::no;
    if (unknown(modTime)) return Cond::no;
    auto t = parseHttpDate(ir);
    if (!t) return Cond::no;
    // Equality is required, so a later date does not pass either.
    return floor<seconds>(modTime) == *t ? Cond::yes : Cond::no;
}

}  // namespace

Evaluation evaluatePreconditions(const Request& r, std::string_view etag, FileTime modTime) {
    Cond c = ifMatch(r, etag);
    // The date is consulted only when If-Match was absent; a matching tag overrides it.
    if (c == Cond::none) c = ifUnmodifiedSince(r, modTime);
    if (c == Cond::no) return {Verdict::preconditionFailed, {}};

    switch (ifNoneMatch(r, etag)) {
        case Cond::no:
            return {isGetOrHead(r) ? Verdict::notModified : Verdict::preconditionFailed, {}};
        case Cond::none:
            if (ifModifiedSince(r, modTime) == Cond::no) return {Verdict::notModified, {}};
            break;
        case Cond::yes:
            break;
    }

    std::string range = r.headers.value("Range");
    // Only a failed If-Range drops the range and so sends the whole content; an absent one leaves
    // Range in force.
    if (!range.empty() && ifRange(r, etag, modTime) == Cond::no) range.clear();
    return {Verdict::serve, std::move(range)};
}

}  // namespace tw::http
