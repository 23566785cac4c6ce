#include "player/app.hpp"

namespace tw::player {

Config productionConfig() { return Config{}; }

int run(const Config&) { return 0; }

}  // namespace tw::player
