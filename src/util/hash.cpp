#include "util/hash.hpp"

#include "platform/crypto.hpp"
#include "util/strings.hpp"

namespace tw {

std::string hash(std::string_view text) {
    return hexLower(platform::sha256(text));
}

}  // namespace tw
