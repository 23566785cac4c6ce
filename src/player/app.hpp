#pragma once
// The player process from start to exit.
#include <chrono>
#include <functional>
#include <string>

namespace tw::player {

struct Config {
    std::chrono::milliseconds idleStep{15000};   // how often the heartbeat is checked
    std::chrono::milliseconds idleLimit{90000};  // longer than this without a beat ends the process
};

Config productionConfig();
// Runs start-up, the browser launch and the idle watch; returns the exit status.
int run(const Config& config);

}  // namespace tw::player
