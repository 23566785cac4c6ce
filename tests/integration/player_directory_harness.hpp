/*
 * Builds scripted HTTP servers that tests pass to the player as its directory mirrors. A test
 * gives FakeMirrors one raw response per mirror, hands bases() to the services, and afterwards
 * reads targets() and connections() to see which mirrors were asked. Server handlers write the
 * recorded targets while the test reads them, so both sides go through the mirror's mutex.
 */
#pragma once
// Fake directory mirrors on loopback standing in for the directory.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player_route_server.hpp"
#include "support/loopback_server.hpp"

namespace tw::test {

// A mirror answering every request with one scripted response, recording the
// request targets it saw.
class FakeMirror {
  public:
    explicit FakeMirror(std::string response)
        : server_([this, response](Conn& c) {
              std::string header = c.readHeader();
              if (header.empty()) return;
              // Recorded before the answer is written, so a test that has the answer also finds
              // the target.
              record(requestTarget(header));
              c.write(response);
          }) {}

    std::string base() const { return server_.base(); }
    int connections() const { return server_.connections(); }
    std::vector<std::string> targets() const {
        std::lock_guard lock(mu_);
        return targets_;
    }

  private:
    void record(std::string t) {
        std::lock_guard lock(mu_);
        targets_.push_back(std::move(t));
    }
    mutable std::mutex mu_;
    std::vector<std::string> targets_;
    // Declared last, so the mutex and the list exist before a handler can run and outlive the
    // server.
    LoopbackServer server_;
};

// The body is not checked, so tests can also script broken JSON.
inline std::string jsonAnswer(const std::string& body) {
    return httpResponse(200, "application/json", body);
}

}  // namespace tw::test

namespace tw::test {

inline std::string downAnswer() {
    return httpResponse(500, "text/plain", "down");
}

// Four fake mirrors with one scripted answer each.
class FakeMirrors {
  public:
    explicit FakeMirrors(const std::vector<std::string>& answers) {
        for (const auto& a : answers) list_.push_back(std::make_unique<FakeMirror>(a));
    }
    std::vector<std::string> bases() const {
        std::vector<std::string> out;
        for (const auto& m : list_) out.push_back(m->base());
        return out;
    }
    FakeMirror& operator[](std::size_t i) { return *list_.at(i); }
    int connections() const {
        int n = 0;
        for (const auto& m : list_) n += m->connections();
        return n;
    }

  private:
    // Held by pointer because each handler keeps its mirror's address, which must not change as
    // the list grows.
    std::vector<std::unique_ptr<FakeMirror>> list_;
};

}  // namespace tw::test
