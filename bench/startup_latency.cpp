// Time from starting the player process to its first answered request. The
// page address is only known once the player starts the browser, so the
// figure includes the stand-in browser's own start (a shell script).
// Goal: within 50 ms. Usage: bench_startup_latency [runs=20]
#include <algorithm>
#include <cstdio>

#include "player_process.hpp"

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    std::vector<double> firstAnswer, browserStart;
    for (int i = 0; i < runs; ++i) {
        bench::PlayerProcess player;
        player.waitForPage();
        auto known = bench::Clock::now();
        bench::Connection c(player.port());
        if (!c.ok() || c.roundTrip(player.request("beat")) != 204)
            bench::PlayerProcess::fail("first request failed");
        auto answered = bench::Clock::now();
        using ms = std::chrono::duration<double, std::milli>;
        firstAnswer.push_back(ms(answered - player.started()).count());
        browserStart.push_back(ms(known - player.started()).count());
    }
    std::sort(firstAnswer.begin(), firstAnswer.end());
    std::sort(browserStart.begin(), browserStart.end());
    auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    std::printf("startup: %d runs; first answer min %.1f ms, median %.1f ms, max %.1f ms\n", runs,
                firstAnswer.front(), median(firstAnswer), firstAnswer.back());
    std::printf("startup: page address known (browser started) after median %.1f ms\n",
                median(browserStart));
    std::printf("startup: goal first answer <= 50 ms: %s\n",
                median(firstAnswer) <= 50 ? "met" : "NOT met");
    return 0;
}
