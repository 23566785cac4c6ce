/*
 * Builds a complete plain-text error answer and writes it straight to the socket, without a
 * ResponseWriter.
 */
#include "http/early_error.hpp"

#include <boost/asio/write.hpp>

#include "http/response_writer.hpp"

namespace tw::http {

std::string earlyErrorAnswer(int status) {
    std::string line = std::to_string(status) + " " + reasonPhrase(status);
    // With no Content-Length, the body ends where the connection closes, so the caller must close
    // after sending.
    return "HTTP/1.1 " + line +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n" + line;
}

void sendEarlyError(boost::asio::ip::tcp::socket& socket, int status) {
    std::string text = earlyErrorAnswer(status);
    boost::system::error_code ec;
    boost::asio::write(socket, boost::asio::buffer(text), ec);
}

}  // namespace tw::http
