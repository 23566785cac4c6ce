#pragma once
// Digests and Base64 from the platform's own crypto library.
#include <string>
#include <string_view>

namespace tw::platform {

std::string sha256(std::string_view data);  // 32 raw bytes
std::string sha512(std::string_view data);  // 64 raw bytes
std::string base64(std::string_view data);  // standard alphabet, padded

}  // namespace tw::platform
