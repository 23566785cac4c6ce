// gzip-compressed tar archives from the package registry, unpacked into a
// folder of their own that is emptied after every run.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "setup/download/download_audio.hpp"

namespace {

const std::filesystem::path& workDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("tw-fuzz-unpack-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto& dir = workDir();
    (void)tw::setup::unpackAudio(in, dir);
    // Nothing lands outside the folder: it holds at most the two wanted files.
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        ++entries;
        auto name = e.path().filename().string();
        if (name != "hls.min.js" && name != "HLS-LICENSE.txt") std::abort();
    }
    if (entries > 2) std::abort();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(e, ec);
    return 0;
}
