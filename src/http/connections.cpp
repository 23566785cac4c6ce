#include "http/connections.hpp"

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

void Connections::remove(unsigned long id) {
    std::lock_guard lock(mu_);
    open_.erase(id);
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

}  // namespace tw::http
