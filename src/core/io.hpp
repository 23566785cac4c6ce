#pragma once
// Byte streams shared by the server (request bodies, responses) and the
// outbound clients (response bodies).
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tw {

// End of stream is reported as an error of its own kind so that callers can
// tell it from a failure with isEOF().
inline Error endOfStream() {
    return Error{ErrorKind::endOfStream, "EOF"};
}
inline bool isEOF(const Error& e) {
    return e.is(ErrorKind::endOfStream);
}

class ByteWriter {
  public:
    virtual ~ByteWriter() = default;
    // Writes all of data or fails.
    virtual Status write(std::string_view data) = 0;
};

class ByteReader {
  public:
    virtual ~ByteReader() = default;
    // Reads at least one byte into buf (blocking), or fails. At the end of
    // the stream the result is endOfStream().
    virtual Result<std::size_t> read(std::span<char> buf) = 0;
    // Passes everything left to dst, each piece as soon as it arrives, and
    // returns what stopped it: endOfStream() at the end, or the failure of a
    // read or a write. This one reads through a buffer of bufferSize bytes;
    // a reader that holds the bytes already hands them over without a copy.
    virtual Error writeTo(ByteWriter& dst, std::size_t bufferSize);
};

// Reads until buf is full or the stream ends/fails. Returns the count read and
// the error that stopped it early (EOF included), like io.ReadFull.
struct FullRead {
    std::size_t count = 0;
    std::optional<Error> error;
};
FullRead readFull(ByteReader& r, std::span<char> buf);

// Reads at most limit + 1 bytes. More than limit: "Response exceeds limit"
// (kind tooLarge) and no bytes. Otherwise the bytes and the read error other than EOF, if any.
struct LimitedRead {
    std::string bytes;
    std::optional<Error> error;
};
LimitedRead limited(ByteReader& r, std::size_t limit);

// A reader over a fixed text; used for tests and in-memory bodies.
class StringReader : public ByteReader {
  public:
    explicit StringReader(std::string data) : data_(std::move(data)) {}
    Result<std::size_t> read(std::span<char> buf) override;

  private:
    std::string data_;
    std::size_t pos_ = 0;
};

}  // namespace tw
