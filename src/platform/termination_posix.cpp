#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/termination.hpp"

namespace tw::platform {

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler only writes the signal's number into a pipe (safe in a
// handler); the watcher thread does the real work.
int wakeFds[2] = {-1, -1};
struct sigaction previous[3];
std::function<void()> armed;
std::thread watcher;

void onSignal(int sig) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    (void)!::write(wakeFds[1], &b, 1);
    errno = saved;
}

void watch() {
    unsigned char b = 0;
    for (;;) {
        ssize_t n = ::read(wakeFds[0], &b, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || b == 0) return;  // disarmed
        if (armed) armed();
        // End as the signal would have: default action, then the signal again.
        const int sig = b;
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(sig, &dfl, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        ::kill(::getpid(), sig);
        return;
    }
}

}  // namespace

OnTermination::OnTermination(std::function<void()> cleanup) {
    if (::pipe2(wakeFds, O_CLOEXEC) != 0) return;
    armed = std::move(cleanup);
    watcher = std::thread(watch);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &previous[i]);
}

OnTermination::~OnTermination() {
    if (wakeFds[0] < 0) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    const unsigned char stop = 0;
    (void)!::write(wakeFds[1], &stop, 1);
    watcher.join();
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
    armed = nullptr;
}

}  // namespace tw::platform
