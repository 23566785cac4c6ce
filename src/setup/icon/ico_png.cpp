// PNG through libpng's simplified interface, which reports failures as return
// values instead of long jumps.
#include <png.h>

#include <cstring>

#include "setup/icon/ico_image.hpp"

namespace tw::setup {
namespace {

// Frees libpng's reader state on every path.
struct PngReader {
    png_image image;
    // libpng requires a zeroed structure with the version set before a read begins. The zeroed
    // state pointer also lets the destructor's png_image_free do nothing when no read got started.
    PngReader() {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngReader() { png_image_free(&image); }
    // A copy would share the state pointer, and both destructors would free it.
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    Error error() const { return Error{image.message[0] ? image.message : "PNG decoding failed"}; }
};

}  // namespace

bool isPng(std::string_view b) {
    // substr stops at the end of the input, so fewer than 8 bytes simply compare unequal.
    return b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}

Result<ImageSize> pngSize(std::string_view bytes) {
    PngReader r;
    if (!png_image_begin_read_from_memory(&r.image, bytes.data(), bytes.size())) return r.error();
    // Beginning the read has already parsed the header; the destructor drops the read that is
    // never finished.
    return ImageSize{r.image.width, r.image.height};
}

Result<RgbaImage> decodePng(std::string_view bytes) {
    PngReader r;
    if (!png_image_begin_read_from_memory(&r.image, bytes.data(), bytes.size())) return r.error();
    // Must come before PNG_IMAGE_SIZE, which works from the format: 256x256 in RGBA needs 262144
    // bytes. libpng converts palette, grey and 16-bit images to it.
    r.image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = r.image.width;
    out.height = r.image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(r.image));
    // A row stride of 0 means rows packed without gaps, as RgbaImage expects. No background is
    // needed because the format keeps alpha.
    if (!png_image_finish_read(&r.image, nullptr, out.pixels.data(), 0, nullptr)) return r.error();
    return out;
}

Result<std::string> encodePng(const RgbaImage& img) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = img.width;
    image.height = img.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, img.pixels.data(), 0, nullptr))
        return Error{image.message[0] ? image.message : "PNG encoding failed"};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, img.pixels.data(), 0, nullptr))
        return Error{image.message[0] ? image.message : "PNG encoding failed"};
    // The second call sets size to the bytes actually written.
    out.resize(size);
    return out;
}

}  // namespace tw::setup
