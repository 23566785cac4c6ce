#include <gtest/gtest.h>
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

// A server in a child process whose address space leaves room for only a
// few more thread stacks; writes its port to fd and serves until killed.
[[noreturn]] void limitedServer(int fd) {
    tw::http::Server server(
        [](tw::http::ResponseWriter& w, tw::http::Request&) { (void)w.write("ok"); });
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
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = addressSpaceBytes() + 40u * 1024 * 1024;
    if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(4);
    int port = server.port();
    if (::write(fd, &port, sizeof port) != sizeof port) ::_exit(5);
    for (;;) ::pause();
}

}  // namespace

TEST(ServerThreads, AConnectionWithoutAThreadIsClosedAndTheServerGoesOn) {
#if defined(TW_ADDRESS_SANITIZER)
    GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        limitedServer(fds[1]);
    }
    ::close(fds[1]);
    int port = 0;
    ASSERT_EQ(::read(fds[0], &port, sizeof port), ssize_t(sizeof port));
    ::close(fds[0]);

    // Far more idle connections than thread stacks fit: the excess is closed.
    std::vector<std::unique_ptr<HttpConnection>> held;
    int closed = 0;
    for (int i = 0; i < 40; ++i) {
        held.push_back(std::make_unique<HttpConnection>(port));
        if (held.back()->closedByPeer(100ms)) ++closed;
    }
    EXPECT_GT(closed, 0);
    held.clear();

    // Still alive and serving once the held connections are gone (their
    // threads end as the server sees them close).
    bool refused = false;
    bool served = tw::test::eventually([&] {
        try {
            return tw::test::httpRequest(port, "GET", "/", "x").body == "ok";
        } catch (const std::exception&) {
            refused = true;  // the process is gone
            return true;
        }
    });
    served = served && !refused;
    int status = 0;
    bool exited = ::waitpid(child, &status, WNOHANG) == child;
    ::kill(child, SIGKILL);
    if (!exited) ::waitpid(child, &status, 0);
    EXPECT_FALSE(exited) << "the server process ended";
    EXPECT_TRUE(served);
}
