#pragma once
// The player process from start to exit.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "http/server.hpp"
#include "net/client.hpp"
#include "player/heartbeat.hpp"
#include "player/page_route.hpp"

namespace tw::player {

struct Config {
    std::chrono::milliseconds idleStep{15000};   // how often the heartbeat is checked
    std::chrono::milliseconds idleLimit{90000};  // longer than this without a beat ends the process
    http::ServerOptions server;
    std::vector<std::string> mirrors;  // directory base addresses
    std::filesystem::path exeDir;      // where hls.min.js and brand files lie; "" = our folder
    net::MediaOptions media;
    // Opens the page; the shipped player starts the browser.
    std::function<Status(const std::string& pageAddress, const std::filesystem::path& dataDir)>
        launch;
    // The page from files instead of the built-in one (the test harness only).
    PageFiles pageFiles{};
};

Config productionConfig();

// Runs start-up, the browser launch and the idle watch; returns the exit
// status. The caller ends the process right away without waiting for the
// server's connection threads.
int run(const Config& config);

// "/" + 32 lowercase hex digits + "/" from 16 random bytes.
Result<std::string> makeTokenPath();

// Sleeps in steps until more than limit has passed since the last beat.
void idleWatch(const Heartbeat& heartbeat, std::chrono::milliseconds step,
               std::chrono::milliseconds limit);

}  // namespace tw::player
