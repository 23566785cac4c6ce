#pragma once
// The request body straight from the connection, through the parser.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>

#include "core/io.hpp"

namespace tw::http {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

class BodyReader : public ByteReader {
  public:
    // expectContinue: the client waits for "100 Continue" before it sends the
    // body; it goes out with the first read. A read fails once no byte has
    // arrived for idle.
    BodyReader(boost::asio::ip::tcp::socket& s, boost::beast::flat_buffer& b, RequestParser& p,
               bool expectContinue, std::chrono::milliseconds idle)
        : sock_(s), buf_(b), parser_(p), expectContinue_(expectContinue), idle_(idle) {}

    Result<std::size_t> read(std::span<char> out) override;

    // True while the client still waits for "100 Continue": it has not been
    // sent, so the body may never come.
    bool awaitingContinue() const { return expectContinue_; }

  private:
    Error fail(Error e) {
        failed_ = true;
        return e;
    }
    // More bytes from the socket into the buffer (or the end of the stream
    // into the parser).
    Status fill();

    boost::asio::ip::tcp::socket& sock_;
    boost::beast::flat_buffer& buf_;
    RequestParser& parser_;
    bool expectContinue_;
    std::chrono::milliseconds idle_;
    bool failed_ = false;
};

}  // namespace tw::http
