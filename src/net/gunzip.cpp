/*
 * Inflates a gzip stream piece by piece: read refills in_ from the coded reader when zlib has used
 * it up, then inflates straight into the caller's buffer. z_ and ended_ carry the state between
 * calls, so a member may span many reads and a body may hold several members.
 */
#include "net/gunzip.hpp"

#include <algorithm>

namespace tw::net {

namespace {

Error badGzip() {
    return Error{ErrorKind::protocol, "invalid gzip body"};
}

}  // namespace

GunzipReader::GunzipReader(ByteReader& coded) : coded_(coded), in_(new char[kInput]) {
    // 16 + window bits: gzip framing only, never zlib or raw deflate.
    ready_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK;
}

GunzipReader::~GunzipReader() {
    if (ready_) inflateEnd(&z_);
}

Result<std::size_t> GunzipReader::read(std::span<char> buf) {
    if (!ready_) return Error{"out of memory"};
    if (buf.empty()) return std::size_t{0};
    for (;;) {
        if (z_.avail_in == 0) {
            auto got = coded_.read(std::span<char>(in_.get(), kInput));
            if (!got) {
                // The end is clean only after a whole member.
                if (isEOF(got.error()) && !ended_ && z_.total_in > 0) return badGzip();
                return got.error();
            }
            z_.next_in = reinterpret_cast<Bytef*>(in_.get());
            z_.avail_in = static_cast<uInt>(*got);
            if (*got == 0) continue;
        }
        // The reset waits until more input has come, so an end of stream right after a member
        // stays clean.
        if (ended_) {
            // Another member follows (concatenated gzip).
            if (inflateReset(&z_) != Z_OK) return badGzip();
            ended_ = false;
        }
        z_.next_out = reinterpret_cast<Bytef*>(buf.data());
        // avail_out is a uInt, so a huge buffer is used 1 GiB at a time.
        z_.avail_out = static_cast<uInt>(std::min<std::size_t>(buf.size(), 1u << 30));
        int rc = inflate(&z_, Z_NO_FLUSH);
        std::size_t produced = std::size_t(reinterpret_cast<char*>(z_.next_out) - buf.data());
        // Z_BUF_ERROR only means no progress was possible; the loop then fetches more input.
        if (rc == Z_STREAM_END) {
            ended_ = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return badGzip();
        }
        if (produced > 0) return produced;
    }
}

}  // namespace tw::net
