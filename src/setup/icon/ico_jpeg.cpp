// JPEG through libjpeg-turbo. The library reports fatal errors by calling a
// function that must not return, so each use sits behind one setjmp with
// nothing but plain data between it and the library calls. Warnings end the
// decoding the same way, and so does the progress monitor, at the scan limit
// or the deadline: a progressive file of many empty scans costs a full pass
// over every block per scan while the file stays small.
// jpeglib.h needs stdio's declarations first.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <chrono>
#include <csetjmp>
#include <cstring>

#include "setup/icon/ico_image.hpp"

namespace tw::setup {
namespace {

// More scans than any encoder's progression uses (ten for colour, at most
// a few dozen for the widest scripts).
constexpr int kMaxScans = 100;

struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegProgress {
    jpeg_progress_mgr mgr;
    std::chrono::steady_clock::time_point deadline;
};

[[noreturn]] void fail(j_common_ptr cinfo, const char* text) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    std::snprintf(e->message, sizeof e->message, "%s", text);
    std::longjmp(e->jump, 1);
}

void onFatal(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// A warning (level -1) means damaged data that libjpeg would paper over,
// such as grey padding for a file that ends early: the image is refused.
// Higher levels are trace messages.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) onFatal(cinfo);
}

// Called once per row of blocks read and per output call.
void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) fail(cinfo, "Too many JPEG scans");
    auto* p = reinterpret_cast<JpegProgress*>(cinfo->progress);
    if (std::chrono::steady_clock::now() >= p->deadline) fail(cinfo, "JPEG decoding took too long");
}

// Frees libjpeg's state on every path, including after a long jump.
struct JpegReader {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    JpegProgress progress;
    explicit JpegReader(std::chrono::steady_clock::time_point deadline) {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&errors, 0, sizeof errors);
        std::memset(&progress.mgr, 0, sizeof progress.mgr);
        cinfo.err = jpeg_std_error(&errors.mgr);
        errors.mgr.error_exit = onFatal;
        errors.mgr.emit_message = onMessage;
        progress.mgr.progress_monitor = onProgress;
        progress.deadline = deadline;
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
    JpegReader r(std::chrono::steady_clock::time_point::max());
    if (setjmp(r.errors.jump)) return Error{r.errors.message};
    jpeg_create_decompress(&r.cinfo);
    jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&r.cinfo, TRUE);
    return ImageSize{r.cinfo.image_width, r.cinfo.image_height};
}

Result<RgbaImage> decodeJpeg(std::string_view bytes,
                             std::chrono::steady_clock::time_point deadline) {
    JpegReader r(deadline);
    RgbaImage out;
    std::vector<std::uint8_t> row;
    if (setjmp(r.errors.jump)) return Error{r.errors.message};
    jpeg_create_decompress(&r.cinfo);
    // After create, which clears the field.
    r.cinfo.progress = &r.progress.mgr;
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
    jpeg_finish_decompress(&r.cinfo);
    return out;
}

}  // namespace tw::setup
