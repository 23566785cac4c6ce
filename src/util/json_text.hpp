#pragma once
// Validity checks on JSON texts that are stored or relayed as raw bytes, and
// JSON string text written by hand.
#include <string>
#include <string_view>

namespace tw {

// True when the bytes are exactly one JSON value, white space around it allowed.
bool validJSON(std::string_view text);
// True when the bytes are exactly one JSON object (null, arrays and scalars
// are refused).
bool jsonObject(std::string_view text);

// Appends s as the inside of a JSON string (no quotes around it): quotes,
// backslashes and control characters escaped, and <, >, &, U+2028 and U+2029
// as \u escapes so the text is safe inside HTML as well. When s is not
// well-formed UTF-8, each byte above 0x7F becomes U+FFFD.
void appendJsonEscaped(std::string& out, std::string_view s);

}  // namespace tw
