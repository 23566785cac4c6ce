#pragma once
// Little-endian field access on a byte buffer, for PE headers and resource tables.
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::setup::pe {

inline std::uint16_t rd16(std::string_view b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
inline std::uint32_t rd32(std::string_view b, std::size_t at) {
    return std::uint32_t(rd16(b, at)) | std::uint32_t(rd16(b, at + 2)) << 16;
}
inline void wr16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void wr32(std::string& b, std::size_t at, std::uint32_t v) {
    wr16(b, at, std::uint16_t(v & 0xFFFF));
    wr16(b, at + 2, std::uint16_t(v >> 16));
}
// True when [at, at + n) lies inside a buffer of the given size.
inline bool inside(std::uint64_t at, std::uint64_t n, std::uint64_t size) {
    return at <= size && n <= size - at;
}
inline std::uint64_t alignUp(std::uint64_t v, std::uint64_t a) {
    return (v + a - 1) / a * a;
}

}  // namespace tw::setup::pe
