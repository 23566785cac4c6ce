// JPEG through libjpeg-turbo. The library reports fatal errors by calling a
// function that must not return, so each use sits behind one setjmp with
// nothing but plain data between it and the library calls.
// jpeglib.h needs stdio's declarations first.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "setup/icon/ico_image.hpp"

namespace tw::setup {
namespace {

struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void onFatal(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
    // A JPEG that ends early decodes to grey padding; treat it as broken.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
        e->truncated = true;
    }
}

// Frees libjpeg's state on every path, including after a long jump.
struct JpegReader {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    JpegReader() {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&errors, 0, sizeof errors);
        cinfo.err = jpeg_std_error(&errors.mgr);
        errors.mgr.error_exit = onFatal;
        errors.mgr.emit_message = onMessage;
    }
    ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
};

// Adobe CMYK/YCCK files store inverted ink values.
void cmykToRgba(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, bool inverted) {
    for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
        unsigned c = inverted ? in[0] : 255 - in[0];
        unsigned m = inverted ? in[1] : 255 - in[1];
        unsigned y = inverted ? in[2] : 255 - in[2];
        unsigned k = inverted ? in[3] : 255 - in[3];
        out[0] = std::uint8_t(c * k / 255);
        out[1] = std::uint8_t(m * k / 255);
        out[2] = std::uint8_t(y * k / 255);
        out[3] = 255;
    }
}

}  // namespace

bool isJpeg(std::string_view b) {
    return b.size() >= 2 && b[0] == '\xff' && b[1] == '\xd8';
}

Result<ImageSize> jpegSize(std::string_view bytes) {
    JpegReader r;
    if (setjmp(r.errors.jump)) return Error{r.errors.message};
    jpeg_create_decompress(&r.cinfo);
    jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&r.cinfo, TRUE);
    return ImageSize{r.cinfo.image_width, r.cinfo.image_height};
}

Result<RgbaImage> decodeJpeg(std::string_view bytes) {
    JpegReader r;
    RgbaImage out;
    std::vector<std::uint8_t> row;
    if (setjmp(r.errors.jump)) return Error{r.errors.message};
    jpeg_create_decompress(&r.cinfo);
    jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&r.cinfo, TRUE);
    const bool cmyk = r.cinfo.jpeg_color_space == JCS_CMYK || r.cinfo.jpeg_color_space == JCS_YCCK;
    r.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&r.cinfo);
    out.width = r.cinfo.output_width;
    out.height = r.cinfo.output_height;
    out.pixels.resize(std::size_t(out.width) * out.height * 4);
    if (cmyk) row.resize(std::size_t(out.width) * 4);
    while (r.cinfo.output_scanline < r.cinfo.output_height) {
        std::uint8_t* dest = &out.pixels[std::size_t(r.cinfo.output_scanline) * out.width * 4];
        JSAMPROW target = cmyk ? row.data() : dest;
        jpeg_read_scanlines(&r.cinfo, &target, 1);
        if (cmyk) cmykToRgba(row.data(), dest, out.width, r.cinfo.saw_Adobe_marker);
    }
    if (r.errors.truncated) return Error{"JPEG data ends early"};
    jpeg_finish_decompress(&r.cinfo);
    if (r.errors.truncated) return Error{"JPEG data ends early"};
    return out;
}

}  // namespace tw::setup
