#pragma once
// Media types in the syntax of RFC 2045 ("type/subtype; name=value").
#include <string>
#include <string_view>

namespace tw {

// The lower-cased type/subtype of a Content-Type value. Empty when the type
// itself is malformed or a parameter name repeats; a malformed parameter on
// its own leaves the type intact.
std::string parseMediaType(std::string_view value);

}  // namespace tw
