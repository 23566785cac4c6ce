// The page's beat under a flood of connections against the built player:
// clients without the token that send "GET / HTTP/1.1" on keep-alive
// connections, slow headers that never end, and idle keep-alive connections
// with the token, each made again as soon as the player closes it. Reports
// how many beats (one a second, each on a fresh connection, 5 s to answer)
// got through, their latency, and whether the player still runs.
// Goal: every beat through with 4,200 such clients against the 4,096 cap.
// Usage: bench_connection_flood [seconds=10] [tokenless=4200] [slow=0] [idle=0]
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "player_process.hpp"

namespace {

// One background thread keeps all flood clients connected through a single epoll instance, while
// the main thread sends beats one after another and times them. The order of the kinds matters:
// the value indexes both `counts` and `sends`, so the three must change together. The threads meet
// in the `stop` flag and the reconnect counter; the request strings are built before the flood
// starts and only read after. The exit status is 0 only if each beat got a 204 and the player is
// still running.
enum class Kind { tokenless, slow, idle };

struct Client {
    Kind kind;
    // -1 means no socket; the flood loop tries such clients again after each batch of events.
    int fd = -1;
    // Set once the pending connect is known to have succeeded, which is also when the client sends
    // its bytes, once per connection.
    bool connected = false;
};

// Returns while the handshake may still be pending, so a valid descriptor does not mean a
// connection: the outcome comes later as an epoll event and SO_ERROR. -1 means that it failed at
// once.
int connectNonBlocking(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One beat on a fresh connection: its status (0 when none came) and time.
std::pair<int, double> beat(const bench::PlayerProcess& player) {
    // The clock starts before the connect, so time spent waiting to be accepted counts as latency.
    auto t0 = bench::Clock::now();
    int fd = bench::tryConnectLoopback(player.port());
    int status = 0;
    if (fd >= 0) {
        std::string req = "POST " + player.tokenPath() + "beat HTTP/1.1\r\nHost: " + player.host() +
                          "\r\nContent-Length: 0\r\n\r\n";
        if (bench::sendAll(fd, req.data(), req.size())) {
            pollfd p{fd, POLLIN, 0};
            char buf[512];
            if (::poll(&p, 1, 5000) > 0) {
                ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
                // In "HTTP/1.1 204 ..." the status starts at offset 9. More than 12 bytes means
                // that its three digits and the byte after them have arrived, and that byte stops
                // atoi.
                if (n > 12) status = std::atoi(buf + 9);
            }
        }
        ::close(fd);
    }
    return {status, std::chrono::duration<double>(bench::Clock::now() - t0).count()};
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    int counts[3] = {argc > 2 ? std::atoi(argv[2]) : 4200, argc > 3 ? std::atoi(argv[3]) : 0,
                     argc > 4 ? std::atoi(argv[4]) : 0};
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    // Each client holds a descriptor in this process, and the default 4,200 exceed the common soft
    // limit of 1,024.
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);

    bench::PlayerProcess player;
    player.waitForPage();
    // The second text lacks the blank line that ends a header, so its request never completes.
    const std::string sends[3] = {
        "GET / HTTP/1.1\r\nHost: " + player.host() + "\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: " + player.host() + "\r\n",
        player.request("state"),
    };

    std::atomic<bool> stop{false};
    std::atomic<long> reconnects{0};
    std::thread flood([&] {
        int ep = ::epoll_create1(0);
        std::vector<Client> clients;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < counts[k]; ++i) clients.push_back({Kind(k)});
        // Closing the old socket also drops it from the epoll set, so the new one needs only an
        // ADD. Events carry the client's index, which stays valid because the vector no longer
        // grows.
        auto open = [&](std::size_t i) {
            auto& c = clients[i];
            if (c.fd >= 0) ::close(c.fd);
            c.fd = connectNonBlocking(player.port());
            c.connected = false;
            if (c.fd < 0) return;
            epoll_event ev{};
            ev.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
            ev.data.u64 = i;
            ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
        };
        for (std::size_t i = 0; i < clients.size(); ++i) open(i);
        std::vector<epoll_event> events(1024);
        char buf[65536];
        while (!stop) {
            // The 50 ms limit bounds how long a quiet loop takes to notice `stop` or to retry
            // clients without a socket.
            int n = ::epoll_wait(ep, events.data(), int(events.size()), 50);
            for (int e = 0; e < n; ++e) {
                auto i = std::size_t(events[e].data.u64);
                auto& c = clients[i];
                if (!c.connected && (events[e].events & EPOLLOUT)) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
                    // A failed connect falls through to the check below, where its error event
                    // gets the client a new socket.
                    if (err == 0) {
                        c.connected = true;
                        const auto& s = sends[int(c.kind)];
                        (void)!::send(c.fd, s.data(), s.size(), MSG_NOSIGNAL);
                        epoll_event ev{};
                        // EPOLLOUT is dropped here: a connected socket is nearly always writable
                        // and would wake each wait.
                        ev.events = EPOLLIN | EPOLLRDHUP;
                        ev.data.u64 = i;
                        ::epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
                        continue;
                    }
                }
                bool closed = (events[e].events & (EPOLLERR | EPOLLHUP)) != 0;
                if (!closed && (events[e].events & (EPOLLIN | EPOLLRDHUP))) {
                    ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
                    // Answers are read and thrown away. 0 means the player closed the connection,
                    // and an error other than EAGAIN counts as closed too.
                    closed = got <= 0 && !(got < 0 && errno == EAGAIN);
                }
                if (closed) {
                    ++reconnects;
                    open(i);
                }
            }
            // Clients whose connect failed at once try again.
            for (std::size_t i = 0; i < clients.size(); ++i)
                if (clients[i].fd < 0) open(i);
        }
        for (auto& c : clients)
            if (c.fd >= 0) ::close(c.fd);
        ::close(ep);
    });

    std::this_thread::sleep_for(std::chrono::seconds(2));  // the flood builds up
    int beats = 0, through = 0;
    double worst = 0, total = 0;
    auto t0 = bench::Clock::now();
    while (std::chrono::duration<double>(bench::Clock::now() - t0).count() < seconds) {
        auto [status, took] = beat(player);
        ++beats;
        // Failed beats stay out of the mean and worst latency and show only in the count of beats
        // through.
        if (status == 204) {
            ++through;
            total += took;
            worst = std::max(worst, took);
        }
        // The pause follows the beat, so a beat that waits its full 5 s delays the next to about 6
        // s after its own start: a 10 s run then makes 2 beats, not 10.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    stop = true;
    flood.join();
    // With WNOHANG, 0 means the child has not ended.
    bool alive = ::waitpid(player.pid(), nullptr, WNOHANG) == 0;
    std::printf(
        "flood: %d tokenless, %d slow headers, %d idle keep-alive clients, %ld reconnects\n",
        counts[0], counts[1], counts[2], reconnects.load());
    std::printf("flood: %d of %d beats through; latency mean %.1f ms, worst %.1f ms; player %s\n",
                through, beats, through ? total / through * 1000 : 0.0, worst * 1000,
                alive ? "running" : "ended");
    return through == beats && alive ? 0 : 1;
}
