#include "core/io.hpp"

#include <algorithm>
#include <cstring>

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

Result<std::size_t> StringReader::read(std::span<char> buf) {
    if (pos_ >= data_.size()) return endOfStream();
    if (buf.empty()) return std::size_t{0};
    std::size_t n = std::min(buf.size(), data_.size() - pos_);
    std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
}

}  // namespace tw
