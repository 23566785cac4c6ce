#pragma once
// Outside addresses of the setup program and its waits. Production values
// are build-time settings; tests pass their own loopback servers.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tw::setup {

struct SetupConfig {
    std::string registryBase;  // npm registry base address, no final "/"
    std::string makerHome;     // the maker's https home page, ending in "/"
    std::string siteCaFile{};  // PEM trust for the maker's site; empty = the system's
    // How long an install waits for another one to finish its copy step.
    std::chrono::milliseconds installLockWait{60000};
    // The addresses the maker's site may be reached at (4 or 16 bytes);
    // empty = public internet addresses only. Tests pass loopback here.
    std::function<bool(const std::vector<unsigned char>& ip)> siteAllow{};
};

SetupConfig productionConfig();

}  // namespace tw::setup
