/*
 * Turns a Range header value into start and length pairs that fit content of a known size, and
 * formats such a pair for the answer. parseRange cuts the value at commas and resolves each item
 * against size on its own, in the order written. A malformed item fails the whole header at once,
 * while an item that misses the content is only remembered and matters when no other range was
 * kept.
 */
#include "http/byte_range.hpp"

#include <limits>
#include <optional>

#include "core/strings.hpp"

namespace tw::http {

namespace {

// Only ASCII digits; no sign, no overflow.
std::optional<std::uint64_t> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned d = unsigned(c - '0');
        // The bound on v * 10 + d is rearranged so that the test itself cannot wrap. At v =
        // 1844674407370955161 a next digit 5 still fits and gives the maximum, but 6 is refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::string_view trimBlank(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string ByteRange::contentRange(std::uint64_t size) const {
    // The last position is inclusive, hence the - 1. It needs length to be at least 1: a zero
    // length at start 0 would wrap. parseRange keeps only non-empty ranges.
    return "bytes " + std::to_string(start) + "-" + std::to_string(start + length - 1) + "/" +
           std::to_string(size);
}

Result<std::vector<ByteRange>> parseRange(std::string_view header, std::uint64_t size) {
    std::vector<ByteRange> out;
    if (header.empty()) return out;
    constexpr std::string_view prefix = "bytes=";
    if (!startsWith(header, prefix)) return Error{ErrorKind::protocol, std::string(kInvalidRange)};
    std::string_view rest = header.substr(prefix.size());
    bool noOverlap = false;
    for (;;) {
        std::size_t comma = rest.find(',');
        // Without a comma, npos makes substr take all that is left. Blank items are skipped, so
        // "bytes=," yields an empty list and no error.
        std::string_view spec = trimBlank(rest.substr(0, comma));
        if (!spec.empty()) {
            std::size_t dash = spec.find('-');
            if (dash == std::string_view::npos)
                return Error{ErrorKind::protocol, std::string(kInvalidRange)};
            std::string_view first = trimBlank(spec.substr(0, dash));
            std::string_view last = trimBlank(spec.substr(dash + 1));
            if (first.empty()) {
                // Suffix form: the final N bytes.
                auto n = number(last);
                if (!n) return Error{ErrorKind::protocol, std::string(kInvalidRange)};
                // A suffix longer than the content means all of it: with size 1000, "-500" gives
                // start 500 and length 500, "-2000" gives start 0 and length 1000.
                std::uint64_t len = *n < size ? *n : size;
                if (len == 0)
                    noOverlap = true;  // nothing to send: "-0", or any suffix of empty content
                else
                    out.push_back({size - len, len});
            } else {
                auto start = number(first);
                if (!start) return Error{ErrorKind::protocol, std::string(kInvalidRange)};
                if (*start >= size) {
                    // Begins after the content: this one cannot be satisfied.
                    noOverlap = true;
                } else {
                    // Cannot wrap, as size is above *start here. An open or too distant end stops
                    // at the last byte: "900-2000" of 1000 bytes gives stop 999 and length 100.
                    std::uint64_t stop = size - 1;
                    if (!last.empty()) {
                        auto end = number(last);
                        if (!end || *end < *start)
                            return Error{ErrorKind::protocol, std::string(kInvalidRange)};
                        if (*end < stop) stop = *end;
                    }
                    out.push_back({*start, stop - *start + 1});
                }
            }
        }
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    if (noOverlap && out.empty()) return Error{ErrorKind::outOfRange, std::string(kNoOverlap)};
    return out;
}

}  // namespace tw::http
