#pragma once
// A child program the Linux wizard keeps running while it does other things:
// the worker it polls, and zenity's progress window that it feeds.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tw::setup {

class ChildProcess {
  public:
    // Starts program with args; with input the child's standard input is a
    // channel that send() writes to, otherwise it reads nothing.
    static Result<ChildProcess> start(const std::filesystem::path& program,
                                      const std::vector<std::string>& args, bool input);
    ChildProcess(ChildProcess&& o) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    // A child still running is asked to end and then waited for.
    ~ChildProcess();

    // The exit status once the child has ended; never blocks.
    std::optional<int> exitCode();
    // Waits for the end and returns the exit status.
    int wait();
    // Writes to the child's input; a child that stopped reading is ignored.
    void send(std::string_view bytes);
    void closeInput();

  private:
    ChildProcess(int pid, int input) : pid_(pid), input_(input) {}
    int pid_ = -1;
    int input_ = -1;
    std::optional<int> status_;
};

}  // namespace tw::setup
