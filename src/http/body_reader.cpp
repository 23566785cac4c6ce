/*
 * Turns bytes from the connection into body bytes for the caller. read() first offers what buf_
 * already holds to the parser, which writes body data straight into the caller's span, and calls
 * fill() for more when that yields nothing. After a failure failed_ stays set, so later reads fail
 * without touching the socket.
 */
#include "http/body_reader.hpp"

#include <boost/asio/write.hpp>
#include <string_view>

#include "platform/socket_watch.hpp"

namespace tw::http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

constexpr std::size_t kReadSize = 16384;

}  // namespace

Status BodyReader::fill() {
    // idle_ limits each wait for data, not the time for the whole body.
    if (!platform::waitReadable(sock_.native_handle(), idle_)) {
        return Error{ErrorKind::timedOut, "http: request body: no data in time"};
    }
    boost::system::error_code ec;
    std::size_t n = sock_.read_some(buf_.prepare(kReadSize), ec);
    buf_.commit(n);
    if (ec == asio::error::eof) {
        // put_eof replaces ec with its own verdict, so a body cut short becomes a protocol error
        // and a complete one succeeds.
        parser_.put_eof(ec);
        if (ec) return Error{ErrorKind::protocol, "http: request body: " + ec.message()};
        return {};
    }
    if (ec) return Error{ErrorKind::io, "http: request body: " + ec.message()};
    return {};
}

Result<std::size_t> BodyReader::read(std::span<char> out) {
    if (parser_.is_done()) return endOfStream();
    if (failed_) return Error{ErrorKind::io, "http: request body read failed"};
    if (out.empty()) return std::size_t{0};
    if (expectContinue_) {
        // Cleared before the write, so the interim response is attempted only once.
        expectContinue_ = false;
        boost::system::error_code ec;
        static constexpr std::string_view cont = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::write(sock_, asio::buffer(cont.data(), cont.size()), ec);
    }
    for (;;) {
        if (parser_.is_done()) return endOfStream();
        if (buf_.size() > 0) {
            auto& body = parser_.get().body();
            body.data = out.data();
            body.size = out.size();
            boost::system::error_code ec;
            std::size_t used = parser_.put(buf_.data(), ec);
            buf_.consume(used);
            // The parser lowers body.size by what it wrote: a span of 100 with 40 left means 60
            // bytes arrived.
            std::size_t got = out.size() - body.size;
            if (ec == bhttp::error::need_buffer) ec = {};  // out is full
            if (ec && ec != bhttp::error::need_more) {
                if (got > 0) {
                    // Bytes decoded before the error are still delivered; the failure shows on the
                    // next read.
                    failed_ = true;
                    return got;
                }
                return fail(Error{ErrorKind::protocol, "http: request body: " + ec.message()});
            }
            if (got > 0) return got;
            if (parser_.is_done()) return endOfStream();
            // Framing consumed (a chunk header, say): go on with the buffer.
            if (!ec && used > 0) continue;
        }
        // Reached when the buffer is empty or the parser needs more input to go on.
        if (auto st = fill(); !st) return fail(st.error());
    }
}

}  // namespace tw::http
