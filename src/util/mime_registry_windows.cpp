#include "util/mime_ext.hpp"

namespace tw {

// The registry's per-extension "Content Type" values are not consulted:
// other programs rewrite them (".js" as "text/plain" is a known case), and
// the page and its script must be served with the same types on every
// machine. The built-in table is the whole answer, as on Linux.
std::optional<std::string> registeredType(std::string_view) {
    return std::nullopt;
}

}  // namespace tw
