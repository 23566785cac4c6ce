#pragma once
// What the route handlers share: fixed at start-up and outliving every
// handler (the objects referred to guard their own state).
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "player/page_route.hpp"

namespace tw::net {
class Client;
}
namespace tw::player::capture {
class Store;
}

namespace tw::player {

class NowPlaying;
class ImageSlots;

struct Services {
    std::filesystem::path dataDir;
    std::filesystem::path exeDir;      // folder of the running executable
    net::Client& directoryClient;      // the fixed directory mirrors only
    net::Client& mediaClient;          // station-supplied addresses
    NowPlaying& nowPlaying;            // stream titles by connection id
    ImageSlots& imageSlots;            // concurrent image fetches
    std::vector<std::string> mirrors;  // directory base addresses, in order
    std::function<void()> heartbeat;   // records a /beat
    std::chrono::milliseconds imageFetchTimeout{10000};
    capture::Store* captures = nullptr;  // recent tracks kept for saving; none when null
    PageFiles pageFiles{};               // the page from files; empty: the built-in page
};

}  // namespace tw::player
