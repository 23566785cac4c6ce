#include "player/app.hpp"

int main() { return tw::player::run(tw::player::productionConfig()); }
