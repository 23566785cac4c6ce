#include <cstdlib>

#include "player/app.hpp"

int main() {
    int status = tw::player::run(tw::player::productionConfig());
    // End at once: connection threads are not waited for.
    std::_Exit(status);
}
