#pragma once
// The Range request header ("bytes=0-99,-500") against a known size.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tw::http {

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;

    // "bytes 0-99/1234"
    std::string contentRange(std::uint64_t size) const;
    bool operator==(const ByteRange&) const = default;
};

inline constexpr std::string_view kInvalidRange = "invalid range";
inline constexpr std::string_view kNoOverlap = "invalid range: failed to overlap";

// The satisfiable ranges in the order asked; an empty header gives none.
// Fails with kInvalidRange (kind protocol) for a malformed header and with
// kNoOverlap (kind outOfRange) when every range lies outside the content.
Result<std::vector<ByteRange>> parseRange(std::string_view header, std::uint64_t size);

}  // namespace tw::http
