// The package registry's version metadata.
#include <cstdint>
#include <string>

#include "setup/download/download_audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The result is dropped, so only a crash, a sanitizer report or an escaping exception fails an
    // input.
    std::string_view in(reinterpret_cast<const char*>(data), size);
    (void)tw::setup::parseAudioMetadata(in);
    return 0;
}
