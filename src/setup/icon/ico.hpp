#pragma once
// Windows icon files: the structural check and the conversion of a PNG or
// JPEG image into a one-image icon.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tw::setup {

// True when the bytes have the shape of an ICO file: icon header, 1-128
// images, every image's data inside the file after the directory, and no two
// images sharing a byte (so their sizes add up to at most the file's length).
bool validICO(std::string_view bytes);

// A one-image ICO holding the image as PNG, scaled down to at most 256 pixels
// on its longer side. Accepts PNG and JPEG of 1-4096 pixels each way.
Result<std::string> icoFromImage(std::string_view image);

}  // namespace tw::setup
