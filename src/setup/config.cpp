/*
 * Fills in the two addresses from build-time macros; the other settings keep their defaults.
 */
#include "setup/config.hpp"

namespace tw::setup {

SetupConfig productionConfig() {
    return SetupConfig{TW_NPM_REGISTRY, TW_MAKER_HOME};
}

}  // namespace tw::setup
