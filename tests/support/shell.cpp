/*
 * Runs a shell command through a pipe, drains its output to the end, then takes the exit status
 * from pclose, which waits for the command.
 */
#include "support/shell.hpp"

#include <sys/wait.h>

#include <cstdio>

namespace tw::test {

Ran run(const std::string& command) {
    Ran r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string quote(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

}  // namespace tw::test
