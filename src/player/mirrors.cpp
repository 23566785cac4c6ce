/*
 * Supplies the directory's base addresses, without trailing slashes, in the order to try them.
 */
#include "player/mirrors.hpp"

namespace tw::player {

std::vector<std::string> directoryMirrors() {
    return {
        "https://de2.api.radio-browser.info",
        "https://fi1.api.radio-browser.info",
        "https://de1.api.radio-browser.info",
        "https://all.api.radio-browser.info",
    };
}

}  // namespace tw::player
