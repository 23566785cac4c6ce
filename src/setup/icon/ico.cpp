/*
 * Checks the structure of ICO files and builds a one-image ICO from a PNG or JPEG. The conversion
 * reads the dimensions from the header, decodes to RGBA, shrinks the image if a side is too long,
 * encodes it as PNG and puts a 22-byte header in front. The small read helpers do no bounds
 * checks, so the validator compares lengths before it calls them.
 */
#include "setup/icon/ico.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "setup/icon/ico_image.hpp"

namespace tw::setup {
namespace {

// Bounds the memory for decoded pixels: 4096 * 4096 * 4 bytes is 64 MiB.
constexpr std::uint32_t kMaxSide = 4096;
constexpr std::uint32_t kIconSide = 256;

// Going through uint8_t stops a byte such as 0xFF from being sign-extended where char is signed.
// The caller ensures that at + 1 is inside b.
std::uint32_t le16(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint64_t le32(std::string_view b, std::size_t at) {
    return le16(b, at) | std::uint64_t(le16(b, at + 2)) << 16;
}
void put16(std::string& out, std::uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

bool sideOk(std::uint32_t v) {
    return v >= 1 && v <= kMaxSide;
}

// Nearest-neighbour scaling that keeps the proportions: 512x300 has factor 0.5 and becomes
// 256x150. The minimum of 1 matters for thin images: 4096x4 would otherwise get a height of 0.
RgbaImage scaleDown(const RgbaImage& src) {
    double factor = double(kIconSide) / double(std::max(src.width, src.height));
    RgbaImage out;
    out.width = std::max<std::uint32_t>(1, std::uint32_t(double(src.width) * factor));
    out.height = std::max<std::uint32_t>(1, std::uint32_t(double(src.height) * factor));
    out.pixels.resize(std::size_t(out.width) * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        std::uint32_t sy = std::uint32_t(std::uint64_t(y) * src.height / out.height);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            std::uint32_t sx = std::uint32_t(std::uint64_t(x) * src.width / out.width);
            const std::uint8_t* from = &src.pixels[(std::size_t(sy) * src.width + sx) * 4];
            std::copy(from, from + 4, &out.pixels[(std::size_t(y) * out.width + x) * 4]);
        }
    }
    return out;
}

}  // namespace

bool validICO(std::string_view b) {
    // 22 bytes are the 6-byte header plus one 16-byte directory entry.
    if (b.size() < 22) return false;
    if (le16(b, 0) != 0 || le16(b, 2) != 1) return false;
    std::uint32_t count = le16(b, 4);
    if (count < 1 || count > 128) return false;
    const std::size_t directoryEnd = 6 + 16 * std::size_t(count);
    if (b.size() < directoryEnd) return false;
    // Each image after the directory and none sharing bytes with another:
    // every image is copied out on its own (into the player's resources),
    // so entries pointing at the same data would multiply the file.
    std::array<std::pair<std::uint64_t, std::uint64_t>, 128> spans;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t entry = 6 + 16 * std::size_t(i);
        std::uint64_t size = le32(b, entry + 8);
        std::uint64_t offset = le32(b, entry + 12);
        // Both values come from 32-bit fields but are held in 64 bits, so the sum cannot wrap and
        // slip under the file size.
        if (size == 0 || offset < directoryEnd || offset + size > b.size()) return false;
        spans[i] = {offset, offset + size};
    }
    // Once sorted by start, only neighbours need comparing. Touching is allowed: 38-100 and
    // 100-150 pass, but a second image starting at 99 fails.
    std::sort(spans.begin(), spans.begin() + count);
    for (std::uint32_t i = 1; i < count; ++i)
        if (spans[i].first < spans[i - 1].second) return false;
    return true;
}

Result<std::string> icoFromImage(std::string_view image,
                                 std::chrono::steady_clock::time_point deadline) {
    const bool png = isPng(image);
    if (!png && !isJpeg(image)) return Error{"Invalid image dimensions"};
    // The header is checked before decoding so that a small file claiming huge dimensions is
    // refused before its pixels are allocated.
    auto size = png ? pngSize(image) : jpegSize(image);
    if (!size || !sideOk(size->width) || !sideOk(size->height))
        return Error{"Invalid image dimensions"};

    auto decoded = png ? decodePng(image) : decodeJpeg(image, deadline);
    if (!decoded) return decoded.error();
    if (!sideOk(decoded->width) || !sideOk(decoded->height)) return Error{"Invalid size"};

    const RgbaImage& source = *decoded;
    RgbaImage scaled;
    bool shrink = source.width > kIconSide || source.height > kIconSide;
    if (shrink) scaled = scaleDown(source);
    const RgbaImage& final = shrink ? scaled : source;

    auto encoded = encodePng(final);
    if (!encoded) return encoded.error();

    std::string ico;
    ico.reserve(22 + encoded->size());
    put16(ico, 0);  // reserved
    put16(ico, 1);  // icon
    put16(ico, 1);  // one image
    // A side is stored in one byte, where 0 stands for 256: a 256x128 image is written as 0 and
    // 128.
    ico += char(final.width == kIconSide ? 0 : final.width);
    ico += char(final.height == kIconSide ? 0 : final.height);
    ico += char(0);  // no palette
    ico += char(0);  // reserved
    put16(ico, 1);   // planes
    put16(ico, 32);  // bits per pixel
    put32(ico, std::uint32_t(encoded->size()));
    // The image data starts right after the header and its single entry, 6 + 16 bytes in.
    put32(ico, 22);
    ico += *encoded;
    return ico;
}

}  // namespace tw::setup
