/*
 * Sums the file as little-endian 16-bit words with the carries folded back in, then adds the
 * file's length.
 */
#include "setup/pe/pe_checksum.hpp"

namespace tw::setup::pe {

std::uint32_t imageChecksum(const std::string& file, std::size_t checksumOffset) {
    // The checksum field counts as zero wherever it sits.
    auto byteAt = [&](std::size_t i) -> std::uint32_t {
        // The subtraction is unsigned: below the field it wraps to a huge value, so just the
        // field's four bytes match. The size test pads an odd-length file with a zero byte.
        if (i >= file.size() || i - checksumOffset < 4) return 0;
        return std::uint8_t(file[i]);
    };
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < file.size(); i += 2) {
        sum += byteAt(i) | byteAt(i + 1) << 8;
        // Folding at each step keeps the sum small: 0x1FFFE becomes 0xFFFF + 1 = 0x10000, which
        // the next fold turns into 1.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint32_t(sum + file.size());
}

}  // namespace tw::setup::pe
