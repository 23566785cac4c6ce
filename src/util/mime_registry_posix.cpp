#include "util/mime_ext.hpp"

namespace tw {

// Linux has no per-user extension registry the player consults; the built-in
// table is the whole answer.
std::optional<std::string> registeredType(std::string_view) {
    return std::nullopt;
}

}  // namespace tw
