#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "http/server.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"
#include "support/sanitizer.hpp"
#include "support/thread_state.hpp"

using namespace std::chrono_literals;
using tw::test::HttpConnection;

namespace {

std::size_t addressSpaceBytes() {
    std::ifstream f("/proc/self/status");
    std::string key;
    while (f >> key) {
        if (key == "VmSize:") {
            std::size_t kib = 0;
            f >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// A server in a child process whose address space leaves only headroom
// bytes beyond what it uses once started; writes its port to fd and serves
// until killed.
[[noreturn]] void limitedServer(int fd, tw::http::ServerOptions options, std::size_t headroom) {
    tw::http::Server server(
        [](tw::http::ResponseWriter& w, tw::http::Request&) { (void)w.write("ok"); }, options);
    if (!server.listen("127.0.0.1", 0)) ::_exit(3);
    server.start();
    // The server's own threads are up once each waits in the kernel.
    const int self = tw::test::threadId();
    auto up = [self] {
        auto ids = tw::test::threadIds();
        return ids.size() > 1 && std::all_of(ids.begin(), ids.end(), [self](int id) {
                   return id == self || tw::test::threadAsleep(id);
               });
    };
    if (!tw::test::eventually(up)) ::_exit(6);
    // Large blocks from fresh mappings, as in a new process: a test process
    // that has run other tests forks with a heap whose free space would
    // take them without counting against the limit.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = addressSpaceBytes() + headroom;
    if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(4);
    int port = server.port();
    if (::write(fd, &port, sizeof port) != sizeof port) ::_exit(5);
    for (;;) ::pause();
}

constexpr std::size_t kHeadroom = 40u * 1024 * 1024;

// limitedServer() forked; the child is killed when the test ends.
class LimitedServer {
  public:
    LimitedServer(tw::http::ServerOptions options, std::size_t headroom) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(fds[0]);
            limitedServer(fds[1], options, headroom);
        }
        ::close(fds[1]);
        if (::read(fds[0], &port_, sizeof port_) != ssize_t(sizeof port_)) port_ = 0;
        ::close(fds[0]);
    }
    ~LimitedServer() {
        if (child_ <= 0) return;
        ::kill(child_, SIGKILL);
        if (!ended_) ::waitpid(child_, nullptr, 0);
    }
    LimitedServer(const LimitedServer&) = delete;
    LimitedServer& operator=(const LimitedServer&) = delete;

    int port() const { return port_; }
    // True once the process has ended by itself.
    bool ended() {
        int status = 0;
        if (!ended_ && ::waitpid(child_, &status, WNOHANG) == child_) ended_ = true;
        return ended_;
    }
    // Serves a request on a new connection, waiting while connections that
    // were let go end; false once the process is gone.
    bool serves() {
        bool gone = false;
        bool served = tw::test::eventually([&] {
            try {
                return tw::test::httpRequest(port_, "GET", "/", "x").body == "ok";
            } catch (const std::exception&) {
                gone = true;  // refused: the process is gone
                return true;
            }
        });
        return served && !gone;
    }

  private:
    pid_t child_ = -1;
    int port_ = 0;
    bool ended_ = false;
};

using Held = std::vector<std::unique_ptr<HttpConnection>>;

// True once the server has closed at least one of held, whenever it gets to.
bool anyClosedByPeer(Held& held) {
    return tw::test::eventually([&] {
        return std::any_of(held.begin(), held.end(), [](auto& c) { return c->closedByPeer(1ms); });
    });
}

}  // namespace

TEST(ServerThreads, AConnectionWithoutAThreadIsClosedAndTheServerGoesOn) {
#if defined(TW_ADDRESS_SANITIZER)
    GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
    // Stacks as large as the system's default: few fit in the headroom.
    tw::http::ServerOptions o;
    o.connectionStack = 8u * 1024 * 1024;
    LimitedServer server(o, kHeadroom);
    ASSERT_NE(server.port(), 0);

    // Far more idle connections than thread stacks fit: the excess is closed.
    Held held;
    for (int i = 0; i < 40; ++i) held.push_back(std::make_unique<HttpConnection>(server.port()));
    EXPECT_TRUE(anyClosedByPeer(held));
    held.clear();

    // Still alive and serving once the held connections are gone (their
    // threads end as the server sees them close).
    EXPECT_TRUE(server.serves());
    EXPECT_FALSE(server.ended()) << "the server process ended";
}

// Connection threads have small stacks: many more connections are served in
// the same headroom than with the system's default stack (8 MiB, of which
// 4 fit).
TEST(ServerThreads, ManyConnectionThreadsFitInLittleAddressSpace) {
#if defined(TW_ADDRESS_SANITIZER)
    GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
    constexpr int kHeld = 40;
    LimitedServer server({}, kHeadroom);
    ASSERT_NE(server.port(), 0);
    std::vector<std::unique_ptr<HttpConnection>> held;
    int served = 0;
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(std::make_unique<HttpConnection>(server.port()));
        held.back()->send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        if (held.back()->read().body == "ok") ++served;
    }
    EXPECT_EQ(served, kHeld);
    EXPECT_FALSE(server.ended()) << "the server process ended";
}

// Memory running out inside a connection's thread (its header buffer
// cannot grow) ends that connection, not the process.
TEST(ServerThreads, MemoryRunningOutInAConnectionEndsOnlyThatConnection) {
#if defined(TW_ADDRESS_SANITIZER)
    GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
    tw::http::ServerOptions o;
    o.headerLimit = 256u * 1024 * 1024;  // the buffer, not the limit, gives out
    LimitedServer server(o, kHeadroom);
    ASSERT_NE(server.port(), 0);
    // Headers that never end, together far larger than the headroom.
    const std::string pad(8u * 1024 * 1024, 'a');
    Held held;
    for (int i = 0; i < 12 && !server.ended(); ++i) {
        held.push_back(std::make_unique<HttpConnection>(server.port()));
        // A send cut short is a connection the server closed: the check
        // below sees it.
        (void)held.back()->send("GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + pad);
    }
    EXPECT_TRUE(anyClosedByPeer(held));
    held.clear();
    EXPECT_TRUE(server.serves());
    EXPECT_FALSE(server.ended()) << "the server process ended";
}
