/*
 * Reads the state of this process's threads from /proc/self/task, which has one folder per thread,
 * named by its id.
 */
#include "support/thread_state.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tw::test {

int threadId() {
    return int(::syscall(SYS_gettid));
}

bool threadAsleep(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "tid (name) S ...": the name may hold spaces and parentheses.
    auto close = stat.rfind(')');
    // In "7 (a) b) S 1" the last parenthesis is the one after b, and the state letter stands two
    // further on.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

std::vector<int> threadIds() {
    std::vector<int> ids;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec))
        ids.push_back(std::stoi(e.path().filename().string()));
    return ids;
}

}  // namespace tw::test
