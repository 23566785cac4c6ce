#include "http/connections.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

namespace tw::http {

std::shared_ptr<Connection> Connections::open(platform::SocketHandle socket) {
    std::lock_guard lock(mu_);
    if (closing_) return nullptr;
    auto c = std::make_shared<Connection>(nextId_++, socket);
    open_.emplace(c->id(), c);
    ++threads_;
    return c;
}

bool Connections::admit(std::size_t cap) {
    std::lock_guard lock(mu_);
    // Those closed to make room still hold their sockets until their threads
    // end: a flood that outruns them is refused rather than let the process
    // run out of descriptors.
    if (open_.size() >= 2 * cap) return false;
    if (open_.size() - closedForRoom_ < cap) return true;
    // The scan reads each phase without its lock; makeRoom() checks again
    // under it, and a connection that began serving meanwhile is passed
    // over on the next round. One whose request has already arrived, unread
    // as yet, is passed over too while others remain: it is about to be
    // served, and a flood that comes back at once must not push a client
    // with a whole request out before its thread has read it. No
    // allocation: this runs on the accept thread, also when memory has run
    // out.
    constexpr std::size_t kPassedOver = 8;
    const Connection* passed[kPassedOver] = {};
    std::size_t passedCount = 0;
    auto isPassed = [&](const Connection* c) {
        return std::find(passed, passed + passedCount, c) != passed + passedCount;
    };
    for (std::size_t round = 0; round < open_.size(); ++round) {
        Connection* oldest = nullptr;
        std::int64_t oldestSince = 0;
        for (auto& [id, c] : open_) {
            auto since = c->waitingSince();
            if (since == 0 || c->closedForRoom() || isPassed(c.get())) continue;
            if (!oldest || since < oldestSince) {
                oldest = c.get();
                oldestSince = since;
            }
        }
        if (!oldest) break;
        if (passedCount < kPassedOver &&
            platform::waitReadable(oldest->socket(), std::chrono::milliseconds(0))) {
            passed[passedCount++] = oldest;
            continue;
        }
        if (oldest->makeRoom()) {
            ++closedForRoom_;
            return true;
        }
    }
    // Only connections with a request waiting are left: the oldest of them.
    for (std::size_t i = 0; i < passedCount; ++i) {
        if (const_cast<Connection*>(passed[i])->makeRoom()) {
            ++closedForRoom_;
            return true;
        }
    }
    return false;
}

void Connections::remove(unsigned long id) {
    std::lock_guard lock(mu_);
    auto it = open_.find(id);
    if (it == open_.end()) return;
    if (it->second->closedForRoom()) --closedForRoom_;
    open_.erase(it);
}

void Connections::threadEnded() {
    std::lock_guard lock(mu_);
    if (--threads_ == 0) allDone_.notify_all();
}

void Connections::cancelRequest(unsigned long id) {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(mu_);
        auto it = open_.find(id);
        if (it != open_.end()) c = it->second;
    }
    if (c) c->cancelRequest();
}

void Connections::closeAll() {
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard lock(mu_);
        closing_ = true;
        for (auto& [id, c] : open_) all.push_back(c);
    }
    for (auto& c : all) {
        platform::shutdownSocket(c->socket());
        c->cancelRequest();
    }
}

void Connections::waitForThreads() {
    std::unique_lock lock(mu_);
    allDone_.wait(lock, [&] { return threads_ == 0; });
}

std::size_t Connections::count() const {
    std::lock_guard lock(mu_);
    return open_.size();
}

std::size_t Connections::waiting() const {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const auto& [id, c] : open_)
        if (c->waitingSince() != 0 && !c->closedForRoom()) ++n;
    return n;
}

}  // namespace tw::http
