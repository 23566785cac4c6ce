#pragma once
// Where a response's bytes go: the connection's socket. Sends everything or
// fails; a failure cancels the request.
#include <boost/asio/ip/tcp.hpp>

#include "core/cancel.hpp"
#include "http/response_writer.hpp"

namespace tw::http {

class SocketSink : public ResponseSink {
  public:
    SocketSink(boost::asio::ip::tcp::socket& s, const Context& ctx) : sock_(s), ctx_(ctx) {}
    Status send(std::initializer_list<std::string_view> parts) override;
    bool failed() const { return failed_; }

  private:
    boost::asio::ip::tcp::socket& sock_;
    Context ctx_;
    bool failed_ = false;
};

}  // namespace tw::http
