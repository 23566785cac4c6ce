/*
 * Drains a ByteReader in three ways: into a caller's buffer, into a string with a size cap, or
 * piece by piece into a ByteWriter. Each way loops, because one read may return fewer bytes than
 * asked for, and stops at the first error, end of stream included. StringReader offers the same
 * interface over text in memory.
 */
#include "core/io.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tw {

FullRead readFull(ByteReader& r, std::span<char> buf) {
    FullRead out;
    while (out.count < buf.size()) {
        auto n = r.read(buf.subspan(out.count));
        if (!n) {
            out.error = n.error();
            break;
        }
        out.count += *n;
    }
    return out;
}

LimitedRead limited(ByteReader& r, std::size_t limit) {
    LimitedRead out;
    std::array<char, 16384> buf;
    // Never hold more than limit + 1 bytes.
    while (out.bytes.size() <= limit) {
        // The one byte past limit tells an exact fit from an overrun: with limit 10 and 8 bytes
        // held, want is 3.
        std::size_t want = std::min(buf.size(), limit + 1 - out.bytes.size());
        auto n = r.read(std::span<char>(buf.data(), want));
        if (!n) {
            if (!isEOF(n.error())) out.error = n.error();
            break;
        }
        out.bytes.append(buf.data(), *n);
    }
    if (out.bytes.size() > limit)
        return LimitedRead{{}, Error{ErrorKind::tooLarge, "Response exceeds limit"}};
    return out;
}

Error ByteReader::writeTo(ByteWriter& dst, std::size_t bufferSize) {
    bufferSize = std::max<std::size_t>(bufferSize, 1);
    // Left uninitialised: only what a read fills is ever touched.
    std::unique_ptr<char[]> buf(new char[bufferSize]);
    for (;;) {
        auto n = read(std::span<char>(buf.get(), bufferSize));
        if (!n) return n.error();
        if (*n == 0) continue;
        if (auto st = dst.write(std::string_view(buf.get(), *n)); !st) return st.error();
    }
}

Result<std::size_t> StringReader::read(std::span<char> buf) {
    // Tested before the empty-buffer case, so an exhausted reader reports the end even when buf is
    // empty.
    if (pos_ >= data_.size()) return endOfStream();
    if (buf.empty()) return std::size_t{0};
    std::size_t n = std::min(buf.size(), data_.size() - pos_);
    std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
}

}  // namespace tw
