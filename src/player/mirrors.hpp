#pragma once
// The station directory's API servers, asked in this order.
#include <string>
#include <vector>

namespace tw::player {

// Three individual servers first, then the name that rotates over all of them.
std::vector<std::string> directoryMirrors();

}  // namespace tw::player
