#include "http/server.hpp"

#include <atomic>
#include <thread>

#include "http/connection.hpp"
#include "http/connections.hpp"
#include "http/deadline_watch.hpp"
#include "http/listener.hpp"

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

    // One thread per connection; it keeps the server's state alive until it ends.
    void accepted(Listener::Socket sock) {
        auto c = connections.open(sock.native_handle());
        if (!c) return;
        std::thread([self = shared_from_this(), c, s = std::move(sock)]() mutable {
            serveConnection(*self->env, *c, s);
            self->connections.remove(c->id());
            boost::system::error_code ignore;
            s.close(ignore);
            self->connections.threadEnded();
        }).detach();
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
