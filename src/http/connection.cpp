#include "http/connection.hpp"

#include <algorithm>
#include <array>
#include <boost/beast/http/read.hpp>

#include "core/strings.hpp"
#include "http/body_reader.hpp"
#include "http/early_error.hpp"
#include "http/response_writer.hpp"
#include "http/socket_sink.hpp"
#include "http/wire_request.hpp"
#include "util/log.hpp"

namespace tw::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

Context Connection::nextRequest() {
    std::lock_guard lock(mu_);
    context_ = Context();
    return context_;
}

void Connection::cancelRequest() {
    std::lock_guard lock(mu_);
    context_.cancel();
}

void Connection::waiting() {
    std::lock_guard lock(phaseMu_);
    // A new connection has waited since it was accepted, however late its
    // thread starts: restarting the wait here would let an older connection
    // look newer than the ones accepted after it.
    if (waitingSince_ != 0) return;
    // Never 0, which means serving.
    waitingSince_ =
        std::max<std::int64_t>(1, std::chrono::steady_clock::now().time_since_epoch().count());
}

bool Connection::serving() {
    std::lock_guard lock(phaseMu_);
    if (closedForRoom_) return false;
    waitingSince_ = 0;
    return true;
}

bool Connection::makeRoom() {
    std::lock_guard lock(phaseMu_);
    if (closedForRoom_ || waitingSince_ == 0) return false;
    closedForRoom_ = true;
    platform::shutdownSocket(socket_);
    return true;
}

namespace {

// An unread request body up to this size is read and dropped so that the
// connection can serve the next request; a larger one closes it.
constexpr std::size_t kDrainLimit = 256 * 1024;

std::string remoteOf(tcp::socket& sock) {
    boost::system::error_code ec;
    auto ep = sock.remote_endpoint(ec);
    if (ec) return "";
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

WireHead wireHead(const RequestParser& parser, const std::string& remote) {
    const auto& msg = parser.get();
    WireHead head;
    head.method = std::string(msg.method_string());
    head.target = std::string(msg.target());
    head.version = msg.version();
    for (const auto& f : msg)
        head.headers.add(std::string(f.name_string()), std::string(f.value()));
    head.remoteAddress = remote;
    return head;
}

// The peer watch looks at the socket while a handler runs, and stops
// looking on every way out.
class Watched {
  public:
    Watched(platform::PeerWatch& peers, Connection& c) : peers_(peers), socket_(c.socket()) {
        peers_.add(socket_, c.id());
    }
    ~Watched() { peers_.remove(socket_); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

  private:
    platform::PeerWatch& peers_;
    platform::SocketHandle socket_;
};

class Session {
  public:
    Session(const ConnectionEnv& env, Connection& c, tcp::socket& sock)
        : env_(env), c_(c), sock_(sock), remote_(remoteOf(sock)) {}

    void run() {
        bool first = true;
        while (!env_.closing) {
            c_.waiting();
            if (!first && buffer_.size() == 0) {
                // Keep-alive: wait for the next request, at most the idle time.
                if (!platform::waitReadable(c_.socket(), env_.options.idleTimeout) || env_.closing)
                    return;
            }
            first = false;
            RequestParser parser;
            parser.header_limit(std::uint32_t(env_.options.headerLimit));
            parser.body_limit(boost::none);
            boost::system::error_code ec;
            {
                auto deadline = env_.deadlines.scoped(
                    c_.id(), c_.socket(), env_.deadlines.now() + env_.options.headerTimeout);
                bhttp::read_header(sock_, buffer_, parser, ec);
            }
            if (ec) {
                if (ec == bhttp::error::header_limit) {
                    sendEarlyError(sock_, 431);
                } else if (ec != bhttp::error::end_of_stream && ec != asio::error::eof &&
                           buffer_.size() > 0 && !env_.closing) {
                    sendEarlyError(sock_, 400);
                }
                return;
            }
            if (!c_.serving()) return;
            if (!serve(parser)) return;
        }
    }

  private:
    // Serves one request; false when the connection must close afterwards.
    bool serve(RequestParser& parser) {
        auto translated = translateRequest(wireHead(parser, remote_));
        if (auto* refusal = std::get_if<Refusal>(&translated)) {
            sendEarlyError(sock_, refusal->status);
            return false;
        }
        Request& req = std::get<Request>(translated);
        const auto& msg = parser.get();
        bool wantsClose = msg.version() < 11 || !msg.keep_alive();
        bool expectContinue =
            msg.version() >= 11 && iequals(req.headers.value("Expect"), "100-continue");
        BodyReader body(sock_, buffer_, parser, expectContinue, env_.options.bodyTimeout);
        req.body = &body;
        req.context = c_.nextRequest();
        if (env_.closing) return false;

        SocketSink sink(sock_, req.context);
        ConnectionResponseWriter w(sink, req.method == "HEAD", msg.version() >= 11, wantsClose);
        bool crashed = false;
        {
            Watched watched(env_.peers, c_);
            try {
                env_.handler(w, req);
            } catch (const std::exception& e) {
                log::line("http: panic serving " + remote_ + ": " + e.what());
                crashed = true;
            } catch (...) {
                log::line("http: panic serving " + remote_ + ": unknown exception");
                crashed = true;
            }
        }
        if (crashed || env_.closing) return false;
        bool framed = w.finish();
        if (!framed || sink.failed() || w.mustClose()) return false;
        return drainBody(parser, body);
    }

    // Reads a small unread request body so the connection can be reused.
    bool drainBody(RequestParser& parser, BodyReader& body) {
        if (parser.is_done()) return true;
        // The answer is out and the client still waits for leave to send
        // the body: an interim answer now would come after the final one.
        if (body.awaitingContinue()) return false;
        auto left = parser.content_length_remaining();
        if (left && *left > kDrainLimit) return false;
        auto deadline = env_.deadlines.scoped(c_.id(), c_.socket(),
                                              env_.deadlines.now() + env_.options.headerTimeout);
        std::array<char, 16384> scratch;
        std::size_t drained = 0;
        while (!parser.is_done() && drained <= kDrainLimit) {
            auto n = body.read(scratch);
            if (!n) break;
            drained += *n;
        }
        return parser.is_done();
    }

    const ConnectionEnv& env_;
    Connection& c_;
    tcp::socket& sock_;
    std::string remote_;
    beast::flat_buffer buffer_;
};

}  // namespace

void serveConnection(const ConnectionEnv& env, Connection& c, tcp::socket& sock) {
    Session(env, c, sock).run();
}

}  // namespace tw::http
