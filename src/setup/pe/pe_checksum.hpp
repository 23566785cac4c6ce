#pragma once
// The optional header's image checksum, as the Windows image-help checksum
// computes it: a 16-bit one's-complement sum of the file with the checksum
// field taken as zero, plus the file length.
#include <cstdint>
#include <string>

namespace tw::setup::pe {

std::uint32_t imageChecksum(const std::string& file, std::size_t checksumOffset);

}  // namespace tw::setup::pe
