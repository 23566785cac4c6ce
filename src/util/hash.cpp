/*
 * Hashes text with the platform's SHA-256 and spells the digest as hex.
 */
#include "util/hash.hpp"

#include "core/strings.hpp"
#include "platform/crypto.hpp"

namespace tw {

std::string hash(std::string_view text) {
    return hexLower(platform::sha256(text));
}

}  // namespace tw
