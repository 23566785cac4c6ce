#include "http/server.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "http/connection.hpp"
#include "http/connections.hpp"
#include "http/deadline_watch.hpp"
#include "http/listener.hpp"
#include "util/log.hpp"

namespace tw::http {

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    Impl(Handler h, ServerOptions o) : handler(std::move(h)), options(o) {}

    Handler handler;
    ServerOptions options;
    Listener listener;
    Connections connections;
    std::atomic<bool> closing{false};
    std::unique_ptr<DeadlineWatch> deadlines;
    std::unique_ptr<platform::PeerWatch> peers;
    std::unique_ptr<ConnectionEnv> env;
    std::thread acceptThread;

    // Refusals are logged at most once a second: a flood of them must not
    // flood the log.
    std::mutex refusedMu;
    std::chrono::steady_clock::time_point lastRefusalLog{};

    void logRefusal(const std::string& why) {
        std::lock_guard lock(refusedMu);
        auto now = std::chrono::steady_clock::now();
        if (lastRefusalLog != std::chrono::steady_clock::time_point{} &&
            now - lastRefusalLog < std::chrono::seconds(1))
            return;
        lastRefusalLog = now;
        log::line("http: connection closed at once: " + why);
    }

    // One thread per connection; it keeps the server's state alive until it
    // ends. A connection that cannot have one is closed; the others go on.
    void accepted(Listener::Socket sock) {
        if (connections.count() >= options.maxConnections) {
            logRefusal(std::to_string(options.maxConnections) + " connections open");
            return;
        }
        auto c = connections.open(sock.native_handle());
        if (!c) return;
        try {
            std::thread([self = shared_from_this(), c, s = std::move(sock)]() mutable {
                serveConnection(*self->env, *c, s);
                self->connections.remove(c->id());
                boost::system::error_code ignore;
                s.close(ignore);
                self->connections.threadEnded();
            }).detach();
        } catch (const std::system_error& e) {
            // The socket went down with the thread that never started.
            logRefusal(std::string("no thread: ") + e.what());
            connections.remove(c->id());
            connections.threadEnded();
        }
    }
};

Server::Server(Handler handler, ServerOptions options)
    : impl_(std::make_shared<Impl>(std::move(handler), options)) {}

Server::~Server() {
    close();
    if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
    impl_->connections.waitForThreads();
    impl_->deadlines.reset();
    impl_->peers.reset();
}

Status Server::listen(const std::string& host, unsigned short port) {
    return impl_->listener.listen(host, port);
}

std::string Server::address() const {
    return impl_->listener.address();
}
unsigned short Server::port() const {
    return impl_->listener.port();
}

void Server::start() {
    auto* i = impl_.get();
    i->peers = std::make_unique<platform::PeerWatch>(
        [i](unsigned long id) { i->connections.cancelRequest(id); });
    i->deadlines = std::make_unique<DeadlineWatch>();
    i->env = std::make_unique<ConnectionEnv>(
        ConnectionEnv{i->handler, i->options, i->closing, *i->deadlines, *i->peers});
    i->acceptThread = std::thread(
        [i] { i->listener.run([i](Listener::Socket s) { i->accepted(std::move(s)); }); });
}

void Server::close() {
    if (impl_->closing.exchange(true)) return;
    impl_->listener.close();
    impl_->connections.closeAll();
}

std::size_t Server::openConnections() const {
    return impl_->connections.count();
}

}  // namespace tw::http
