#pragma once
// Content sniffing of images by their leading bytes (the WHATWG MIME
// Sniffing image type patterns).
#include <string>
#include <string_view>

namespace tw {

// "image/x-icon", "image/bmp", "image/gif", "image/webp", "image/png" or
// "image/jpeg" when the first bytes carry that signature, else "". SVG and
// every other text format are not images here.
std::string sniffImageType(std::string_view bytes);

}  // namespace tw
