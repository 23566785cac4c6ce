/*
 * Makes test images in memory: makePng fills a buffer with repeatable noise and has libpng encode
 * it, and makeIco wraps one such PNG per side length in an icon container. The container is a
 * header, then one directory entry per image, then the images in the same order.
 */
#pragma once
// Images and icon files made by the setup-icon tests.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tw::test {

// Low byte first, as ICO fields are stored; put32 builds on this, so its low half also comes
// first.
inline void put16(std::string& b, std::uint32_t v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
inline void put32(std::string& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// An RGBA PNG of noise, so that it stays about as big as its pixels.
inline std::string makePng(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    // The state must not be zero, or xorshift would yield only zeros. Equal sizes and seeds give
    // equal pixels.
    std::uint32_t x = 2463534242u + seed;
    for (auto& p : px) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p = std::uint8_t(x);
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call writes.
    png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// An ICO with one PNG image per side length given.
inline std::string makeIco(const std::vector<std::uint32_t>& sides) {
    std::vector<std::string> images;
    for (auto s : sides) images.push_back(makePng(s, s, std::uint8_t(s)));
    std::string ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, std::uint32_t(sides.size()));
    // Offsets count from the start of the file: with two sides the first image is at 6 + 32 = 38.
    std::uint32_t at = 6 + 16 * std::uint32_t(sides.size());
    for (std::size_t i = 0; i < sides.size(); ++i) {
        // One byte cannot hold 256, which the format writes as 0.
        ico += char(sides[i] >= 256 ? 0 : sides[i]);
        ico += char(sides[i] >= 256 ? 0 : sides[i]);
        ico += char(0);
        ico += char(0);
        put16(ico, 1);
        put16(ico, 32);
        put32(ico, std::uint32_t(images[i].size()));
        put32(ico, at);
        at += std::uint32_t(images[i].size());
    }
    for (const auto& img : images) ico += img;
    return ico;
}

}  // namespace tw::test
