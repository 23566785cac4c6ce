#pragma once
// The request body straight from the connection, through the parser.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "core/io.hpp"

namespace tw::http {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

class BodyReader : public ByteReader {
  public:
    // expectContinue: the client waits for "100 Continue" before it sends the
    // body; it goes out with the first read.
    BodyReader(boost::asio::ip::tcp::socket& s, boost::beast::flat_buffer& b, RequestParser& p,
               bool expectContinue)
        : sock_(s), buf_(b), parser_(p), expectContinue_(expectContinue) {}

    Result<std::size_t> read(std::span<char> out) override;

  private:
    boost::asio::ip::tcp::socket& sock_;
    boost::beast::flat_buffer& buf_;
    RequestParser& parser_;
    bool expectContinue_;
    bool failed_ = false;
};

}  // namespace tw::http
