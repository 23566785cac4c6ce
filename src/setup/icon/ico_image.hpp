#pragma once
// Decoders and the encoder behind icoFromImage. Images travel as 8-bit
// non-premultiplied RGBA, rows top to bottom.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tw::setup {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

bool isPng(std::string_view bytes);
bool isJpeg(std::string_view bytes);

// Header only: no pixel data is decoded.
Result<ImageSize> pngSize(std::string_view bytes);
Result<ImageSize> jpegSize(std::string_view bytes);

Result<RgbaImage> decodePng(std::string_view bytes);
// Fails at any libjpeg warning, past the scan limit, and once the deadline
// has passed.
Result<RgbaImage> decodeJpeg(std::string_view bytes,
                             std::chrono::steady_clock::time_point deadline);

// PNG with the encoder's default settings.
Result<std::string> encodePng(const RgbaImage& image);

}  // namespace tw::setup
