#include "http/body_reader.hpp"

#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <string_view>

namespace tw::http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

Result<std::size_t> BodyReader::read(std::span<char> out) {
    if (parser_.is_done()) return endOfStream();
    if (failed_) return Error{ErrorKind::io, "http: request body read failed"};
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
            return Error{ErrorKind::io, "http: request body: " + ec.message()};
        }
        if (got > 0) return got;
        if (parser_.is_done()) return endOfStream();
    }
}

}  // namespace tw::http
