#pragma once
// What the route handlers share: fixed at start-up, read-only afterwards
// (the objects pointed to guard their own state).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tw::net {
class Client;
}
namespace tw::player::capture {
class Store;
}

namespace tw::player {

struct Services {
    std::filesystem::path dataDir;
    std::filesystem::path exeDir;            // folder of the running executable
    net::Client* directoryClient = nullptr;  // the fixed directory mirrors only
    net::Client* mediaClient = nullptr;      // station-supplied addresses
    std::vector<std::string> mirrors;        // directory base addresses, in order
    std::function<void()> heartbeat;         // records a /beat
    capture::Store* captures = nullptr;      // recent tracks kept for saving; none when null
};

}  // namespace tw::player
