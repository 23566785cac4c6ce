#pragma once
// Time limits on blocking socket reads: a socket whose deadline passes
// before it is disarmed is shut down, so the read blocked on it returns.
// One thread of its own.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/socket_watch.hpp"

namespace tw::http {

class DeadlineWatch {
  public:
    using Clock = std::chrono::steady_clock;
    using Expire = std::function<void(platform::SocketHandle)>;
    // The time deadlines are judged by; empty = the monotonic clock.
    using Now = std::function<Clock::time_point()>;

    // expire runs on the watch's thread, under its lock: a socket is never
    // expired after disarm() for it has returned. A clock that tests drive
    // themselves is looked at again on every arm(), so a test moves it and
    // then arms something.
    explicit DeadlineWatch(Expire expire = platform::shutdownSocket, Now now = {});
    ~DeadlineWatch();
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;

    // The watch's clock, for deadlines relative to now.
    Clock::time_point now() const;

    // Sets (or moves) the deadline of connection id.
    void arm(unsigned long id, platform::SocketHandle socket, Clock::time_point when);
    void disarm(unsigned long id);

    // A deadline that is disarmed when it goes out of scope.
    class Armed {
      public:
        Armed(DeadlineWatch& w, unsigned long id) : watch_(w), id_(id) {}
        ~Armed() { watch_.disarm(id_); }
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;

      private:
        DeadlineWatch& watch_;
        unsigned long id_;
    };
    [[nodiscard]] Armed scoped(unsigned long id, platform::SocketHandle socket,
                               Clock::time_point when) {
        arm(id, socket, when);
        return Armed(*this, id);
    }

  private:
    void run();
    void disarmLocked(unsigned long id);

    Expire expire_;
    Now now_;
    std::mutex mu_;
    std::condition_variable wake_;
    std::set<std::pair<Clock::time_point, unsigned long>> queue_;  // earliest first
    std::map<unsigned long, std::pair<Clock::time_point, platform::SocketHandle>> armed_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tw::http
