#pragma once
// Content names for cache files.
#include <string>
#include <string_view>

namespace tw {

// SHA-256 of the text's bytes as 64 lowercase hexadecimal digits.
std::string hash(std::string_view text);

}  // namespace tw
