#pragma once
// /state: the page's library document, stored byte for byte in state.json.
#include <cstddef>

#include "http/handler.hpp"
#include "player/services.hpp"

namespace tw::player {

// Largest library document accepted.
inline constexpr std::size_t kStateLimit = 8 * 1024 * 1024;

// GET answers the stored document (or "{}"), POST replaces it with a JSON
// object; every other method is 405. Reads and saves of the file run one at
// a time; a save's body is read before it waits for its turn.
http::Handler stateHandler(const Services& services);

}  // namespace tw::player
