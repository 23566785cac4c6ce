#pragma once
// Decodes a gzip body in steps the reader asks for: each read inflates at
// most the caller's buffer, so a small body that inflates to gigabytes costs
// no more memory than a plain one.
#include <zlib.h>

#include <memory>

#include "core/io.hpp"

namespace tw::net {

class GunzipReader : public ByteReader {
  public:
    explicit GunzipReader(ByteReader& coded);
    ~GunzipReader() override;
    GunzipReader(const GunzipReader&) = delete;
    GunzipReader& operator=(const GunzipReader&) = delete;

    // Decoded bytes; a body that is not gzip fails with a protocol error.
    Result<std::size_t> read(std::span<char> buf) override;

    static constexpr std::size_t kInput = 16 * 1024;

  private:
    ByteReader& coded_;
    z_stream z_{};
    bool ready_ = false;
    bool ended_ = false;  // a member ended: what follows must be another one
    std::unique_ptr<char[]> in_;
};

}  // namespace tw::net
