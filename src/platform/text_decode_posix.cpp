#include <errno.h>
#include <iconv.h>

#include "platform/text_decode.hpp"

namespace tw::platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

class Converter {
  public:
    explicit Converter(const char* from) : cd_(iconv_open("UTF-8", from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::string> decodeToUtf8(std::string_view bytes, const Charset& charset) {
    Converter conv(charset.iconvName);
    if (!conv.ok()) return std::nullopt;
    std::string out;
    char buffer[1024];
    // Converters that compose characters (Windows-1255's points) hold the
    // last one back until told that the text ends or breaks off.
    auto flush = [&] {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        iconv(conv.get(), nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, std::size_t(dst - buffer));
    };
    auto* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        std::size_t r = iconv(conv.get(), &in, &inLeft, &dst, &dstLeft);
        int failure = errno;
        out.append(buffer, std::size_t(dst - buffer));
        if (r != std::size_t(-1) || failure == E2BIG) continue;
        // A byte the charset leaves undefined, or a sequence cut off at the end.
        flush();
        out += kReplacement;
        if (failure == EINVAL) return out;
        ++in;
        --inLeft;
    }
    flush();
    return out;
}

}  // namespace tw::platform
