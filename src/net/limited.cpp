/*
 * Reads a body into memory up to a limit, asking for one byte beyond it to tell a full body from
 * an oversized one: with limit 100, byte 101 gives tooLarge.
 */
#include <array>

#include "net/client.hpp"

namespace tw::net {

LimitedRead limited(ByteReader& r, std::size_t limit) {
    LimitedRead out;
    std::array<char, 16384> buf;
    // Never hold more than limit + 1 bytes.
    while (out.bytes.size() <= limit) {
        std::size_t want = std::min(buf.size(), limit + 1 - out.bytes.size());
        auto n = r.read(std::span<char>(buf.data(), want));
        if (!n) {
            // Bytes read before a failure are still returned beside the error.
            if (!isEOF(n.error())) out.error = n.error();
            break;
        }
        out.bytes.append(buf.data(), *n);
    }
    if (out.bytes.size() > limit)
        return LimitedRead{{}, Error{ErrorKind::tooLarge, "Response exceeds limit"}};
    return out;
}

}  // namespace tw::net
