#pragma once
// Validity checks on JSON texts that are stored or relayed as raw bytes.
#include <string_view>

namespace tw {

// True when the bytes are exactly one JSON value, white space around it allowed.
bool validJSON(std::string_view text);
// True when the bytes are exactly one JSON object (null, arrays and scalars
// are refused).
bool jsonObject(std::string_view text);

}  // namespace tw
