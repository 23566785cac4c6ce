#pragma once
// A clean-up for when the process is told to end from outside: Linux
// SIGTERM, SIGINT and SIGHUP; on Windows the console's Ctrl+C, Ctrl+Break
// and close, log-off and shut-down events. The clean-up runs on a thread of
// its own, then the process ends as that request would have ended it. A
// process killed outright (SIGKILL, a closed job, TerminateProcess) runs
// nothing.
#include <functional>

namespace tw::platform {

// One at a time: while it lives, cleanup is armed.
class OnTermination {
  public:
    explicit OnTermination(std::function<void()> cleanup);
    ~OnTermination();
    OnTermination(const OnTermination&) = delete;
    OnTermination& operator=(const OnTermination&) = delete;
};

}  // namespace tw::platform
