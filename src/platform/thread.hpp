#pragma once
// A thread whose stack size is chosen (std::thread cannot set one): the
// server's connection threads get small stacks so that thousands of them fit
// in the address space. Joined on destruction unless detached.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/result.hpp"

namespace tw::platform {

class Thread {
  public:
    Thread(Thread&& o) noexcept : handle_(o.handle_) { o.handle_ = kNone; }
    Thread& operator=(Thread&&) = delete;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    // Starts body on a new thread with a stack of stackBytes (rounded up to
    // what the system accepts). An error when no thread could be made, for
    // whatever reason (no memory, no thread left): body then never runs.
    // body must not throw.
    static Result<Thread> start(std::function<void()> body, std::size_t stackBytes);

    void join();
    // The thread goes on alone; this object no longer refers to it.
    void detach();
    bool joinable() const { return handle_ != kNone; }

  private:
    static constexpr std::uintptr_t kNone = 0;
    explicit Thread(std::uintptr_t handle) : handle_(handle) {}
    std::uintptr_t handle_;
};

}  // namespace tw::platform
