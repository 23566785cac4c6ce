// Requests per second for /beat over 50 keep-alive connections against the
// built player. Goal: at least 20,000 per second with the player on 2 cores.
// Usage: bench_beat_throughput [seconds=5] [player cpus=2] [connections=50]
#include <atomic>
#include <cstdio>

#include "player_process.hpp"

// Each client thread holds one connection and sends its next request only after the last answer
// has arrived, so at most `connections` requests are in flight. The main thread steers the clients
// through two flags: `measuring` marks the span in which answers count, and `stop` ends the loops.
// A client that cannot connect, or gets a status other than 204, adds one to `failed` and ends,
// and the run goes on with fewer connections.
int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    int cpus = argc > 2 ? std::atoi(argv[2]) : 2;
    int connections = argc > 3 ? std::atoi(argv[3]) : 50;
    int online = int(std::thread::hardware_concurrency());

    bench::PlayerProcess player(cpus);
    player.waitForPage();
    const std::string req = player.request("beat");

    std::atomic<bool> measuring{false}, stop{false};
    std::atomic<long> done{0}, failed{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < connections; ++i) {
        clients.emplace_back([&, i] {
            // Clients run beside the player's processors when there are more.
            if (cpus > 0 && online > cpus) {
                // With 2 player cpus of 8 online, the clients get 2 to 7.
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int c = cpus; c < online; ++c) CPU_SET(c, &set);
                ::pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            }
            (void)i;
            bench::Connection c(player.port());
            if (!c.ok()) {
                failed++;
                return;
            }
            while (!stop) {
                int status = c.roundTrip(req);
                if (status != 204) {
                    failed++;
                    return;
                }
                // Counts on arrival: a request sent during the warm-up but answered inside the
                // window is included.
                if (measuring) done++;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm-up
    auto t0 = bench::Clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Cleared before the clock is read, as `t0` was read before it was set, so the elapsed time
    // covers the whole counting window.
    measuring = false;
    auto t1 = bench::Clock::now();
    stop = true;
    for (auto& t : clients) t.join();

    double elapsed = std::chrono::duration<double>(t1 - t0).count();
    std::printf("beat: %d keep-alive connections, player on %s cpus, %.1f s\n", connections,
                cpus > 0 ? std::to_string(cpus).c_str() : "its inherited", elapsed);
    std::printf("beat: %.0f requests/s (%ld answered, %ld failed connections)\n",
                double(done) / elapsed, done.load(), failed.load());
    std::printf("beat: goal >= 20000 requests/s: %s\n",
                double(done) / elapsed >= 20000 && failed == 0 ? "met" : "NOT met");
    return 0;
}
