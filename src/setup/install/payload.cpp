#include "setup/install/payload.hpp"

// Defined by the build (cmake/Embed.cmake) from the finished player.
extern "C" const unsigned char tw_player_payload[];
extern "C" const unsigned long long tw_player_payload_size;

namespace tw::setup {

std::string_view playerPayload() {
    return {reinterpret_cast<const char*>(tw_player_payload),
            static_cast<std::size_t>(tw_player_payload_size)};
}

}  // namespace tw::setup
