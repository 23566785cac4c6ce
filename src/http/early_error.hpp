#pragma once
// Answers the server sends on its own, before any handler runs: a request it
// cannot read or will not serve. Each closes the connection.
#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace tw::http {

// The whole answer as it goes on the wire ("HTTP/1.1 400 Bad Request" ...).
std::string earlyErrorAnswer(int status);

// Writes earlyErrorAnswer(status); a write failure is ignored, the
// connection closes either way.
void sendEarlyError(boost::asio::ip::tcp::socket& socket, int status);

}  // namespace tw::http
