#include "util/sniff.hpp"

#include <array>

namespace tw {

namespace {

struct Pattern {
    std::string_view bytes;
    std::string_view mask;
    const char* type;
};

using namespace std::string_view_literals;

// Byte pattern and mask pairs as the standard lists them; a mask byte 0xFF
// compares the byte, 0x00 ignores it.
const std::array<Pattern, 8> kImagePatterns = {{
    {"\x00\x00\x01\x00"sv, "\xFF\xFF\xFF\xFF"sv, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, "\xFF\xFF\xFF\xFF"sv, "image/x-icon"},
    {"BM"sv, "\xFF\xFF"sv, "image/bmp"},
    {"GIF87a"sv, "\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/gif"},
    {"GIF89a"sv, "\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
     "image/webp"},
    {"\x89PNG\r\n\x1A\n"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/png"},
    {"\xFF\xD8\xFF"sv, "\xFF\xFF\xFF"sv, "image/jpeg"},
}};

bool matches(std::string_view input, const Pattern& p) {
    if (input.size() < p.bytes.size()) return false;
    for (std::size_t i = 0; i < p.bytes.size(); ++i) {
        if ((input[i] & p.mask[i]) != p.bytes[i]) return false;
    }
    return true;
}

}  // namespace

std::string sniffImageType(std::string_view bytes) {
    // Only the resource header, the first 512 bytes, takes part.
    bytes = bytes.substr(0, 512);
    for (const auto& p : kImagePatterns) {
        if (matches(bytes, p)) return p.type;
    }
    return {};
}

}  // namespace tw
