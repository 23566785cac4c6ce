#include "http/server.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "http/connection.hpp"
#include "http/connections.hpp"
#include "http/deadline_watch.hpp"
#include "http/listener.hpp"
#include "platform/thread.hpp"
#include "util/log.hpp"

namespace tw::http {

namespace {

// A log line at most once a second; a line that cannot be made (no memory)
// is dropped.
class RateLimitedLog {
  public:
    explicit RateLimitedLog(const char* prefix) : prefix_(prefix) {}

    // Takes a view: a caller in a catch block must not allocate to call it.
    void line(std::string_view what) noexcept {
        try {
            std::lock_guard lock(mu_);
            auto now = std::chrono::steady_clock::now();
            if (last_ != std::chrono::steady_clock::time_point{} &&
                now - last_ < std::chrono::seconds(1))
                return;
            last_ = now;
            log::line(std::string(prefix_).append(what));
        } catch (...) {
        }
    }

  private:
    const char* prefix_;
    std::mutex mu_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace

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

    // Refusals and faults are each logged at most once a second: a flood
    // of them must not flood the log.
    RateLimitedLog refusals{"http: connection closed at once: "};
    RateLimitedLog faults{"http: connection ended by a fault: "};

    // One thread per connection; it keeps the server's state alive until it
    // ends. A connection that cannot have one is closed; the others go on.
    // Nothing thrown here (memory running out) may reach the accept loop.
    void accepted(Listener::Socket sock) noexcept {
        std::shared_ptr<Connection> c;
        // Undoes open() for a connection whose thread never started.
        auto forget = [&] {
            if (!c) return;
            connections.remove(c->id());
            connections.threadEnded();
            c.reset();
        };
        try {
            if (!connections.admit(options.maxConnections)) {
                refusals.line(std::to_string(options.maxConnections) + " connections open");
                return;
            }
            c = connections.open(sock.native_handle());
            if (!c) return;
            auto s = std::make_shared<Listener::Socket>(std::move(sock));
            auto started =
                platform::Thread::start([self = shared_from_this(), c, s] { self->serve(*c, *s); },
                                        options.connectionStack);
            if (!started) {
                // The socket goes down with the body that never ran.
                forget();
                refusals.line("no thread: " + started.error().text);
                return;
            }
            started->detach();
        } catch (const std::exception& e) {
            forget();
            refusals.line(e.what());
        } catch (...) {
            forget();
            refusals.line("unknown exception");
        }
    }

    // A connection thread's body: whatever it throws ends that connection
    // only.
    void serve(Connection& c, Listener::Socket& s) noexcept {
        try {
            serveConnection(*env, c, s);
        } catch (const std::exception& e) {
            faults.line(e.what());
        } catch (...) {
            faults.line("unknown exception");
        }
        connections.remove(c.id());
        boost::system::error_code ignore;
        s.close(ignore);
        connections.threadEnded();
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

std::size_t Server::waitingConnections() const {
    return impl_->connections.waiting();
}

}  // namespace tw::http
