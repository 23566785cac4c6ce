#pragma once
// The response side a handler writes to. Headers are sent with the first
// flush or body write; a response that ends without a flush is sent with a
// Content-Length, a flushed one streams with chunked framing.
#include <string_view>

#include "core/headers.hpp"
#include "core/io.hpp"

namespace tw::http {

class ResponseWriter : public ByteWriter {
  public:
    // Headers to send; changes after the header was written have no effect.
    virtual Headers& header() = 0;
    // Sets the status; the header is sent at the latest by the next flush.
    // Only the first call counts.
    virtual void writeHeader(int status) = 0;
    // Body bytes; an implicit writeHeader(200) comes first. Fails once the
    // client is gone or the server is closing, and for a HEAD request once
    // the header has been sent.
    Status write(std::string_view data) override = 0;
    // Sends the header (if not yet sent) and all buffered body bytes now.
    virtual Status flush() = 0;
    // True once the header has been put on the wire.
    virtual bool headerSent() const = 0;
};

// Every failure answer: status, text/plain, nosniff, no stale Content-Length,
// body = message + "\n".
void plainError(ResponseWriter& w, int status, std::string_view message);

}  // namespace tw::http
