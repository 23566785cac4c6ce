#include "http/server.hpp"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/strings.hpp"
#include "http/response_writer.hpp"
#include "platform/socket_watch.hpp"
#include "util/log.hpp"
#include "util/query.hpp"

namespace tw::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

void shutdownFd(platform::SocketHandle fd) {
    platform::shutdownSocket(fd);
}

struct ParsedTarget {
    std::string host;
    std::string rawPath;
    std::string rawQuery;
};

// Splits a request target (origin form or absolute form) into its parts.
bool splitTarget(std::string_view target, ParsedTarget& out) {
    if (target == "*") {
        out.rawPath = "*";
        return true;
    }
    if (!target.empty() && target.front() != '/') {
        auto scheme = target.find("://");
        if (scheme == std::string_view::npos) return false;
        auto rest = target.substr(scheme + 3);
        auto slash = rest.find_first_of("/?");
        out.host = std::string(rest.substr(0, slash));
        target = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
        if (!target.empty() && target.front() == '?') {
            out.rawPath = "/";
            out.rawQuery = std::string(target.substr(1));
            return true;
        }
    }
    auto q = target.find('?');
    out.rawPath = std::string(target.substr(0, q));
    if (q != std::string_view::npos) out.rawQuery = std::string(target.substr(q + 1));
    return true;
}

}  // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    struct Conn {
        unsigned long id = 0;
        platform::SocketHandle fd = -1;
        Context context;  // of the request being served
        std::mutex mu;    // guards context replacement
    };

    Handler handler;
    ServerOptions options;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::string address;
    unsigned short port = 0;

    std::atomic<bool> closing{false};
    std::thread acceptThread;

    mutable std::mutex mu;
    std::condition_variable allDone;
    std::map<unsigned long, std::shared_ptr<Conn>> conns;
    unsigned long nextId = 1;
    std::size_t threads = 0;

    // Header deadlines: the watchdog shuts a socket down when its deadline passes.
    std::mutex dmu;
    std::condition_variable dcv;
    std::multimap<Clock::time_point, unsigned long> deadlines;
    std::map<unsigned long, std::pair<Clock::time_point, platform::SocketHandle>> deadlineOf;
    std::thread watchdog;
    bool watchdogStop = false;

    // Peer-close monitor: cancels a running request when its client goes away.
    std::unique_ptr<platform::PeerWatch> peers;

    Impl(Handler h, ServerOptions o) : handler(std::move(h)), options(o) {}

    void setDeadline(unsigned long id, platform::SocketHandle fd, Clock::time_point when) {
        std::lock_guard lock(dmu);
        clearDeadlineLocked(id);
        deadlines.emplace(when, id);
        deadlineOf[id] = {when, fd};
        dcv.notify_one();
    }

    void clearDeadline(unsigned long id) {
        std::lock_guard lock(dmu);
        clearDeadlineLocked(id);
    }

    void clearDeadlineLocked(unsigned long id) {
        auto it = deadlineOf.find(id);
        if (it == deadlineOf.end()) return;
        auto range = deadlines.equal_range(it->second.first);
        for (auto d = range.first; d != range.second; ++d)
            if (d->second == id) {
                deadlines.erase(d);
                break;
            }
        deadlineOf.erase(it);
    }

    void runWatchdog() {
        std::unique_lock lock(dmu);
        while (!watchdogStop) {
            if (deadlines.empty()) {
                dcv.wait(lock);
                continue;
            }
            auto first = deadlines.begin();
            if (Clock::now() < first->first) {
                dcv.wait_until(lock, first->first);
                continue;
            }
            auto id = first->second;
            shutdownFd(deadlineOf[id].second);
            deadlineOf.erase(id);
            deadlines.erase(first);
        }
    }

    void peerClosed(unsigned long id) {
        std::shared_ptr<Conn> c;
        {
            std::lock_guard lock(mu);
            auto it = conns.find(id);
            if (it != conns.end()) c = it->second;
        }
        if (!c) return;
        std::lock_guard lock(c->mu);
        c->context.cancel();
    }

    void acceptLoop() {
        auto backoff = std::chrono::milliseconds(5);
        for (;;) {
            tcp::socket sock(io);
            boost::system::error_code ec;
            acceptor.accept(sock, ec);
            if (closing) return;
            if (ec) {
                log::line("http: Accept error: " + ec.message() + "; retrying in " +
                          std::to_string(backoff.count()) + "ms");
                std::this_thread::sleep_for(backoff);
                backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
                continue;
            }
            backoff = std::chrono::milliseconds(5);
            sock.set_option(tcp::no_delay(true), ec);
            auto c = std::make_shared<Conn>();
            {
                std::lock_guard lock(mu);
                if (closing) return;
                c->id = nextId++;
                c->fd = sock.native_handle();
                conns.emplace(c->id, c);
                ++threads;
            }
            std::thread([self = shared_from_this(), c, s = std::move(sock)]() mutable {
                self->serveConnection(*c, s);
                {
                    std::lock_guard lock(self->mu);
                    self->conns.erase(c->id);
                }
                boost::system::error_code ignore;
                s.close(ignore);
                std::lock_guard lock(self->mu);
                if (--self->threads == 0) self->allDone.notify_all();
            }).detach();
        }
    }

    static void writeRaw(tcp::socket& s, std::string_view text) {
        boost::system::error_code ec;
        asio::write(s, asio::buffer(text.data(), text.size()), ec);
    }

    void serveConnection(Conn& c, tcp::socket& sock) {
        beast::flat_buffer buffer;
        std::string remote;
        {
            boost::system::error_code ec;
            auto ep = sock.remote_endpoint(ec);
            if (!ec) remote = ep.address().to_string() + ":" + std::to_string(ep.port());
        }
        bool first = true;
        while (!closing) {
            if (!first && buffer.size() == 0) {
                // Keep-alive: wait for the next request, at most the idle time.
                if (!platform::waitReadable(c.fd, options.idleTimeout) || closing) return;
            }
            first = false;
            bhttp::request_parser<bhttp::buffer_body> parser;
            parser.header_limit(std::uint32_t(options.headerLimit));
            parser.body_limit(boost::none);
            setDeadline(c.id, c.fd, Clock::now() + options.headerTimeout);
            boost::system::error_code ec;
            bhttp::read_header(sock, buffer, parser, ec);
            clearDeadline(c.id);
            if (ec) {
                if (ec == bhttp::error::header_limit) {
                    writeRaw(sock,
                             "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
                             "431 Request Header Fields Too Large");
                } else if (ec != bhttp::error::end_of_stream && ec != asio::error::eof &&
                           buffer.size() > 0 && !closing) {
                    writeRaw(sock,
                             "HTTP/1.1 400 Bad Request\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
                             "400 Bad Request");
                }
                return;
            }
            if (!serveRequest(c, sock, buffer, parser, remote)) return;
        }
    }

    // Serves one request; false when the connection must close afterwards.
    bool serveRequest(Conn& c, tcp::socket& sock, beast::flat_buffer& buffer,
                      bhttp::request_parser<bhttp::buffer_body>& parser, const std::string& remote);
};

namespace {

// The request body straight from the connection, through the parser.
class BodyReader : public ByteReader {
  public:
    BodyReader(tcp::socket& s, beast::flat_buffer& b, bhttp::request_parser<bhttp::buffer_body>& p,
               bool expectContinue)
        : sock_(s), buf_(b), parser_(p), expectContinue_(expectContinue) {}

    Result<std::size_t> read(std::span<char> out) override {
        if (parser_.is_done()) return endOfStream();
        if (failed_) return Error{"http: request body read failed"};
        if (out.empty()) return std::size_t{0};
        if (expectContinue_) {
            expectContinue_ = false;
            boost::system::error_code ec;
            static constexpr std::string_view cont = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::write(sock_, asio::buffer(cont.data(), cont.size()), ec);
        }
        for (;;) {
            auto& body = parser_.get().body();
            body.data = out.data();
            body.size = out.size();
            boost::system::error_code ec;
            bhttp::read_some(sock_, buf_, parser_, ec);
            std::size_t got = out.size() - body.size;
            if (ec == bhttp::error::need_buffer) ec = {};
            if (ec) {
                failed_ = true;
                if (got > 0) return got;
                return Error{"http: request body: " + ec.message()};
            }
            if (got > 0) return got;
            if (parser_.is_done()) return endOfStream();
        }
    }

  private:
    tcp::socket& sock_;
    beast::flat_buffer& buf_;
    bhttp::request_parser<bhttp::buffer_body>& parser_;
    bool expectContinue_;
    bool failed_ = false;
};

// Sends everything or fails; a failure cancels the request.
class SocketSink : public ResponseSink {
  public:
    SocketSink(tcp::socket& s, const Context& ctx) : sock_(s), ctx_(ctx) {}
    Status send(std::initializer_list<std::string_view> parts) override {
        if (failed_) return Error{"http: connection closed"};
        std::array<asio::const_buffer, 4> bufs;
        std::size_t n = 0;
        for (auto p : parts)
            if (!p.empty() && n < bufs.size()) bufs[n++] = asio::buffer(p.data(), p.size());
        if (n == 0) return {};
        boost::system::error_code ec;
        asio::write(sock_, std::span<asio::const_buffer>(bufs.data(), n), ec);
        if (ec) {
            failed_ = true;
            ctx_.cancel();
            return Error{"http: write failed: " + ec.message()};
        }
        return {};
    }
    bool failed() const { return failed_; }

  private:
    tcp::socket& sock_;
    Context ctx_;
    bool failed_ = false;
};

}  // namespace

bool Server::Impl::serveRequest(Conn& c, tcp::socket& sock, beast::flat_buffer& buffer,
                                bhttp::request_parser<bhttp::buffer_body>& parser,
                                const std::string& remote) {
    const auto& msg = parser.get();
    Request req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    req.versionMinor = msg.version() % 10;
    for (const auto& f : msg) req.headers.add(std::string(f.name_string()), std::string(f.value()));
    req.remoteAddress = remote;

    ParsedTarget t;
    bool targetOk = splitTarget(req.target, t);
    std::optional<std::string> decoded;
    if (targetOk) decoded = percentDecode(t.rawPath, false);
    auto hosts = req.headers.all("Host");
    if (!targetOk || !decoded || (msg.version() == 11 && hosts.empty() && t.host.empty()) ||
        hosts.size() > 1) {
        writeRaw(sock,
                 "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; "
                 "charset=utf-8\r\nConnection: close\r\n\r\n400 Bad Request");
        return false;
    }
    req.host = !t.host.empty() ? t.host : (hosts.empty() ? "" : hosts.front());
    req.path = *decoded;
    if (t.rawPath != req.path) req.rawPath = t.rawPath;
    req.rawQuery = t.rawQuery;

    bool wantsClose = msg.version() < 11 || !msg.keep_alive();
    bool expectContinue =
        msg.version() >= 11 && iequals(req.headers.value("Expect"), "100-continue");
    BodyReader body(sock, buffer, parser, expectContinue);
    req.body = &body;
    {
        std::lock_guard lock(c.mu);
        c.context = Context();
        req.context = c.context;
    }
    if (closing) return false;

    SocketSink sink(sock, req.context);
    ConnectionResponseWriter w(sink, req.method == "HEAD", msg.version() >= 11, wantsClose);
    peers->add(c.fd, c.id);
    bool crashed = false;
    try {
        handler(w, req);
    } catch (const std::exception& e) {
        log::line("http: panic serving " + remote + ": " + e.what());
        crashed = true;
    } catch (...) {
        log::line("http: panic serving " + remote + ": unknown exception");
        crashed = true;
    }
    peers->remove(c.fd);
    if (crashed || closing) return false;
    bool framed = w.finish();
    if (!framed || sink.failed() || w.mustClose()) return false;

    // Unread request body: drain a little so the connection can be reused.
    if (!parser.is_done()) {
        auto left = parser.content_length_remaining();
        if (left && *left > 256 * 1024) return false;
        setDeadline(c.id, c.fd, Clock::now() + options.headerTimeout);
        std::array<char, 16384> scratch;
        std::size_t drained = 0;
        while (!parser.is_done() && drained <= 256 * 1024) {
            auto n = body.read(scratch);
            if (!n) break;
            drained += *n;
        }
        clearDeadline(c.id);
        if (!parser.is_done()) return false;
    }
    return true;
}

Server::Server(Handler handler, ServerOptions options)
    : impl_(std::make_shared<Impl>(std::move(handler), options)) {}

Server::~Server() {
    close();
    if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
    {
        std::unique_lock lock(impl_->mu);
        impl_->allDone.wait(lock, [&] { return impl_->threads == 0; });
    }
    {
        std::lock_guard lock(impl_->dmu);
        impl_->watchdogStop = true;
        impl_->dcv.notify_all();
    }
    if (impl_->watchdog.joinable()) impl_->watchdog.join();
    impl_->peers.reset();
}

Status Server::listen(const std::string& host, unsigned short port) {
    boost::system::error_code ec;
    auto addr = asio::ip::make_address(host, ec);
    if (ec) return Error{"listen tcp " + host + ": " + ec.message()};
    tcp::endpoint ep(addr, port);
    impl_->acceptor.open(ep.protocol(), ec);
    if (!ec) impl_->acceptor.bind(ep, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        impl_->acceptor.close();
        return Error{"listen tcp " + host + ":" + std::to_string(port) + ": " + ec.message()};
    }
    auto local = impl_->acceptor.local_endpoint(ec);
    impl_->port = local.port();
    impl_->address = local.address().to_string() + ":" + std::to_string(local.port());
    return {};
}

std::string Server::address() const {
    return impl_->address;
}
unsigned short Server::port() const {
    return impl_->port;
}

void Server::start() {
    impl_->peers = std::make_unique<platform::PeerWatch>(
        [i = impl_.get()](unsigned long id) { i->peerClosed(id); });
    impl_->watchdog = std::thread([i = impl_.get()] { i->runWatchdog(); });
    impl_->acceptThread = std::thread([i = impl_.get()] { i->acceptLoop(); });
}

void Server::close() {
    if (impl_->closing.exchange(true)) return;
    if (impl_->acceptor.is_open()) shutdownFd(impl_->acceptor.native_handle());
    std::vector<std::shared_ptr<Impl::Conn>> open;
    {
        std::lock_guard lock(impl_->mu);
        for (auto& [id, c] : impl_->conns) open.push_back(c);
    }
    for (auto& c : open) {
        shutdownFd(c->fd);
        std::lock_guard lock(c->mu);
        c->context.cancel();
    }
}

std::size_t Server::openConnections() const {
    std::lock_guard lock(impl_->mu);
    return impl_->conns.size();
}

}  // namespace tw::http
