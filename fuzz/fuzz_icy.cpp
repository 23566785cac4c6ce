// ICY de-interleaving: the copy of a stream minus its metadata blocks is
// exactly its audio, whatever the interval and the bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/io.hpp"
#include "player/copy_icy.hpp"

namespace {

class StringWriter : public tw::ByteWriter {
  public:
    tw::Status write(std::string_view data) override {
        out.append(data);
        return {};
    }
    std::string out;
};

std::string audioOf(std::string_view s, std::size_t interval) {
    std::string audio;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t run = std::min(interval, s.size() - i);
        audio.append(s.substr(i, run));
        i += run;
        if (i >= s.size()) break;
        std::size_t blockLen = 16 * std::size_t(std::uint8_t(s[i]));
        i += 1 + blockLen;
    }
    return audio;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t interval = 1 + ((std::size_t(data[0]) << 8 | data[1]) % 4096);
    std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);
    StringWriter dst;
    tw::StringReader src{std::string(stream)};
    std::size_t titles = 0;
    auto st = tw::player::copyICY(dst, src, std::int64_t(interval),
                                  [&](const std::string&) { ++titles; });
    if (st || !tw::isEOF(st.error())) std::abort();  // only the end of the input stops it
    if (dst.out != audioOf(stream, interval)) std::abort();
    return 0;
}
