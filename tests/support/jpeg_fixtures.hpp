#pragma once
// JPEG files made with libjpeg for the icon tests, and hostile ones made from
// them: a progressive file of very many scans (a "scan bomb") and files with
// damage that libjpeg only warns about. Header-only, so that the support
// library does not need libjpeg.
#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw::test {

// A uniform grey JPEG (one component); progressive when script is given.
inline std::string greyJpeg(std::uint32_t w, std::uint32_t h,
                            const std::vector<jpeg_scan_info>& script = {}) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    if (!script.empty()) {
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(w, 128);
    while (c.next_scanline < h) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// Where the marker FF <code> starts at or after from (markers cannot occur
// inside entropy-coded data, where an FF byte is followed by 00).
inline std::size_t findMarker(const std::string& jpeg, unsigned char code, std::size_t from = 0) {
    for (std::size_t i = from; i + 1 < jpeg.size(); ++i)
        if (std::uint8_t(jpeg[i]) == 0xFF && std::uint8_t(jpeg[i + 1]) == code) return i;
    throw std::runtime_error("marker not found");
}

// A valid progressive grey JPEG whose coefficients are coded by `scans`
// scans: one DC scan, then the same first AC scan over and over. Each repeat
// is a few dozen bytes (its Huffman table, header and a run of empty blocks)
// and makes the decoder pass over every block once more; libjpeg takes the
// repeats without a warning.
inline std::string scanBomb(std::uint32_t w, std::uint32_t h, int scans) {
    const std::vector<jpeg_scan_info> script{{1, {0, 0, 0, 0}, 0, 0, 0, 0},
                                             {1, {0, 0, 0, 0}, 1, 63, 0, 0}};
    const std::string base = greyJpeg(w, h, script);
    const std::size_t acScan = findMarker(base, 0xDA, findMarker(base, 0xDA) + 2);
    // The AC scan's own Huffman table comes right before its header.
    std::size_t table = acScan;
    for (std::size_t at = findMarker(base, 0xDA) + 2; at < acScan; at++)
        if (std::uint8_t(base[at]) == 0xFF && std::uint8_t(base[at + 1]) == 0xC4) table = at;
    const std::size_t end = findMarker(base, 0xD9, acScan);
    const std::string repeat = base.substr(table, end - table);
    std::string out = base.substr(0, table);
    for (int i = 2; i < scans; ++i) out += repeat;  // DC and AC scans of base count too
    return out + base.substr(table);
}

// Junk bytes between the end of the image data and the end marker.
inline std::string withExtraneousBytes(const std::string& jpeg) {
    const std::size_t end = findMarker(jpeg, 0xD9, findMarker(jpeg, 0xDA));
    return jpeg.substr(0, end) + std::string(16, '\x5a') + jpeg.substr(end);
}

// The image data cut short: the end marker comes where data was expected.
inline std::string withDataCutShort(const std::string& jpeg) {
    const std::size_t scan = findMarker(jpeg, 0xDA);
    const std::size_t end = findMarker(jpeg, 0xD9, scan);
    return jpeg.substr(0, scan + (end - scan) / 2) + jpeg.substr(end);
}

}  // namespace tw::test
