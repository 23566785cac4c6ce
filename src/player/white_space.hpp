#pragma once
// Trimming of Unicode White_Space from UTF-8 text.
#include <string_view>

namespace tw::player {

// Removes leading and trailing characters with the Unicode White_Space
// property (ASCII spaces, NEL, no-break space, the U+2000 block, ...).
// Bytes that are not valid UTF-8 are never trimmed.
std::string_view trimUnicodeSpace(std::string_view s);
std::string_view trimUnicodeSpaceLeft(std::string_view s);

}  // namespace tw::player
