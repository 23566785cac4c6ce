/*
 * Gathers the parts of one call into a single blocking socket write and, once a write has failed,
 * refuses every later send without touching the socket.
 */
#include "http/socket_sink.hpp"

#include <array>
#include <boost/asio/write.hpp>
#include <span>

namespace tw::http {

namespace asio = boost::asio;

Status SocketSink::send(std::initializer_list<std::string_view> parts) {
    if (failed_) return Error{ErrorKind::io, "http: connection closed"};
    std::array<asio::const_buffer, 4> bufs;
    std::size_t n = 0;
    for (auto p : parts)
        if (!p.empty() && n < bufs.size()) bufs[n++] = asio::buffer(p.data(), p.size());
    // Empty parts took no slot, so a call with nothing to send succeeds here.
    if (n == 0) return {};
    boost::system::error_code ec;
    asio::write(sock_, std::span<asio::const_buffer>(bufs.data(), n), ec);
    if (ec) {
        failed_ = true;
        ctx_.cancel();
        return Error{ErrorKind::io, "http: write failed: " + ec.message()};
    }
    return {};
}

}  // namespace tw::http
