// Resident memory of the running player once it has served its page and
// sits idle. Goal: below 10 MiB.
// Usage: bench_idle_rss [idle seconds=2]
#include <cstdio>

#include "player_process.hpp"

int main(int argc, char** argv) {
    double idle = argc > 1 ? std::atof(argv[1]) : 2.0;
    bench::PlayerProcess player;
    player.waitForPage();
    long atStart = player.rssKiB();
    {
        // What the window does first: the page, its script, a heartbeat.
        bench::Connection c(player.port());
        for (const char* route : {"", "app.js", "brand", "hls.min.js", "beat"})
            if (c.roundTrip(player.request(route)) == 0)
                bench::PlayerProcess::fail("request failed");
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(idle));
    long idleKiB = player.rssKiB();
    std::printf("rss: %ld KiB after start-up, %ld KiB idle after serving the page (%.1f MiB)\n",
                atStart, idleKiB, double(idleKiB) / 1024);
    std::printf("rss: goal < 10 MiB: %s\n",
                idleKiB >= 0 && idleKiB < 10 * 1024 ? "met" : "NOT met");
    return 0;
}
