#pragma once
// Windows icon files: the structural check and the conversion of a PNG or
// JPEG image into a one-image icon.
#include <chrono>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tw::setup {

// True when the bytes have the shape of an ICO file: icon header, 1-128
// images, every image's data inside the file after the directory, and no two
// images sharing a byte (so their sizes add up to at most the file's length).
bool validICO(std::string_view bytes);

// A one-image ICO holding the image as PNG, scaled down to at most 256 pixels
// on its longer side. Accepts PNG and JPEG of 1-4096 pixels each way. A JPEG
// with any damage libjpeg warns of, with more scans than an encoder makes, or
// still decoding at the deadline fails.
Result<std::string> icoFromImage(
    std::string_view image,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace tw::setup
