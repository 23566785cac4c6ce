#pragma once
// The server's ResponseWriter: frames one response on a connection.
#include <initializer_list>
#include <optional>
#include <string>

#include "http/response.hpp"

namespace tw::http {

// Where the framed bytes go; send() writes all parts in order or fails.
class ResponseSink {
  public:
    virtual ~ResponseSink() = default;
    virtual Status send(std::initializer_list<std::string_view> parts) = 0;
};

class ConnectionResponseWriter : public ResponseWriter {
  public:
    ConnectionResponseWriter(ResponseSink& sink, bool headRequest, bool http11, bool requestClose)
        : sink_(sink), head_(headRequest), http11_(http11), close_(requestClose) {}

    Headers& header() override { return headers_; }
    void writeHeader(int status) override;
    Status write(std::string_view data) override;
    Status flush() override;
    bool headerSent() const override { return sent_; }

    // Ends the response after the handler returned. False when it could not
    // be framed completely (the connection must then close).
    bool finish();
    // True when the response announced or needs the end of the connection.
    bool mustClose() const { return close_; }
    int status() const { return status_ ? status_ : 200; }

  private:
    bool bodyAllowed() const;
    std::string headerBlock();
    Status commit(bool final);
    Status sendBody(std::string_view data);

    ResponseSink& sink_;
    Headers headers_;
    bool head_;
    bool http11_;
    bool close_;
    int status_ = 0;
    bool sent_ = false;
    bool chunked_ = false;
    bool failed_ = false;
    std::optional<std::size_t> length_;  // declared Content-Length
    std::size_t written_ = 0;
    std::string pending_;  // body bytes written before the header went out
};

// The standard reason phrase of a status code ("" when unknown).
const char* reasonPhrase(int status);

}  // namespace tw::http
