// validICO and icoFromImage against images made here with libpng/libjpeg.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include <jpeglib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "setup/icon/ico.hpp"
#include "support/jpeg_fixtures.hpp"

namespace tw::setup {
namespace {

// The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise be
// sign-extended and spoil the upper bits. Bytes 34 12 read as 0x1234. The caller makes sure that
// at + 1 is inside the string.
std::uint32_t le16(const std::string& b, std::size_t at) {
    return std::uint8_t(b[at]) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
// Low half first, as in the file; needs four bytes from at.
std::uint32_t le32(const std::string& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}
// Appends the low 16 bits, low byte first, and drops anything above them.
void put16(std::string& b, std::uint32_t v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
void put32(std::string& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Colour of source pixel (x, y): the position is readable from the colour.
std::array<std::uint8_t, 4> patternAt(std::uint32_t x, std::uint32_t y) {
    // Red and green hold the low bytes of x and y, blue the next four bits of each, so positions
    // below 4096 have distinct colours. Pixel (300, 200) gives 44, 200, 0x10 and alpha 128. Alpha
    // runs from 128 to 227, so a converter that makes pixels opaque is noticed.
    return {std::uint8_t(x & 0xFF), std::uint8_t(y & 0xFF), std::uint8_t((x >> 8) << 4 | (y >> 8)),
            std::uint8_t(0x80 + (x + y) % 100)};
}

// Encodes the pattern losslessly, which lets the sampling test compare decoded pixels byte for
// byte with patternAt.
std::string makePng(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto c = patternAt(x, y);
            std::memcpy(&px[(std::size_t(y) * w + x) * 4], c.data(), 4);
        }
    png_image img;
    std::memset(&img, 0, sizeof img);
    // The simplified libpng API rejects a struct without its version, and the cleared opaque
    // pointer tells it that no operation is in progress.
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, this call just reports the size needed; the second one writes. The zero
    // stride means rows are packed without gaps.
    EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr));
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr));
    out.resize(size);
    return out;
}

std::string makeJpeg(std::uint32_t w, std::uint32_t h) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, which is acceptable here because the
    // tests choose the sizes.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // Starting from a null buffer, libjpeg allocates and enlarges the memory itself. The pointer
    // and size are final only after jpeg_finish_compress, so they are read below that call, and
    // the buffer is ours to free.
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Derives its settings from in_color_space, so that must be set first.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
    while (c.next_scanline < h) {
        for (std::uint32_t x = 0; x < w; ++x) {
            row[x * 3] = std::uint8_t(x);
            row[x * 3 + 1] = std::uint8_t(c.next_scanline);
            row[x * 3 + 2] = 90;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// A width and height of zero mean that decoding failed. Don't judge by rgba, which may already
// have its size by then.
struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};
Decoded decodePngData(const std::string& png) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    Decoded d;
    if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return d;
    img.format = PNG_FORMAT_RGBA;
    d.rgba.resize(PNG_IMAGE_SIZE(img));
    // The dimensions are copied only once the pixels have been read, so a PNG with a good header
    // and damaged data still reports 0 x 0.
    if (png_image_finish_read(&img, nullptr, d.rgba.data(), 0, nullptr)) {
        d.width = img.width;
        d.height = img.height;
    }
    png_image_free(&img);
    return d;
}

// An ICO of `count` entries, each pointing at `dataSize` bytes after the directory.
std::string makeIco(std::uint32_t count, std::uint32_t dataSize, std::uint16_t type = 1) {
    std::string ico;
    put16(ico, 0);
    put16(ico, type);
    put16(ico, count);
    // Six bytes of header and 16 per entry: with two entries the data starts at 38, and with eight
    // bytes each the images lie at 38 and 46. The offsets in the cases below rely on this.
    const std::uint32_t dataAt = 6 + 16 * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Width 16, height 16, no palette, reserved byte. The length is given because the literal
        // contains zero bytes.
        ico += std::string("\x10\x10\x00\x00", 4);
        put16(ico, 1);
        put16(ico, 32);
        put32(ico, dataSize);
        put32(ico, dataAt + i * dataSize);
    }
    // Filler, not image data: files made here can pass validICO, which shows that it judges the
    // structure and not the pictures.
    ico.append(std::size_t(count) * dataSize, 'x');
    return ico;
}

// The ICO with entry i's data size and offset set.
std::string withEntry(std::string ico, std::uint32_t i, std::uint32_t size, std::uint32_t offset) {
    std::string fields;
    put32(fields, size);
    put32(fields, offset);
    // Size and offset are the last eight bytes of an entry; for entry 1 they start at 6 + 16 + 8 =
    // 30. The file keeps its length.
    ico.replace(6 + 16 * i + 8, 8, fields);
    return ico;
}

TEST(ValidIco, StructuralRules) {
    std::string lastPastEnd = makeIco(2, 8);
    lastPastEnd.pop_back();  // the last entry now ends one byte past the file
    std::string huge = makeIco(1, 8);
    // Byte 18 is the offset field of the first entry, 12 bytes into it; the size field is at 14.
    // Added in 32 bits, 0xffffffff + 8 would wrap to 7 and look as if it fitted.
    huge.replace(18, 4, "\xff\xff\xff\xff", 4);  // offset + size overflows 32 bits
    std::string zeroSize = makeIco(1, 8);
    zeroSize.replace(14, 4, std::string(4, '\0'));
    std::string reserved = makeIco(1, 8);
    reserved[0] = 1;
    // Three entries announced, the third one byte short.
    std::string shortDirectory = makeIco(3, 1).substr(0, 6 + 16 * 3 - 1);
    // Every entry at the first image's bytes: the file would stand for 128
    // times its data once each image is copied out.
    std::string sameData = makeIco(128, 4096);
    // Keeps the directory and one image, 6 + 2048 + 4096 = 6150 bytes, while the entries together
    // claim 524288 bytes of data.
    sameData.resize(6 + 16 * 128 + 4096);
    for (std::uint32_t i = 0; i < 128; ++i) sameData = withEntry(sameData, i, 4096, 6 + 16 * 128);
    // The first entry points at 46 and the second at 38, so the images touch without sharing a
    // byte. Overlap can't be judged by comparing neighbours in directory order alone.
    std::string reversed = withEntry(withEntry(makeIco(2, 8), 0, 8, 46), 1, 8, 38);

    // For two images of eight bytes the directory ends at 38. Offset 37 is therefore inside it,
    // offset 45 shares one byte with the first image, and a size of 9 from 38 covers byte 46. In
    // the gap case the second image takes bytes 50 to 57 of a 58-byte file, so it just fits.
    struct Case {
        const char* name;
        std::string bytes;
        bool want;
    } cases[] = {
        {"one image of one byte (22 + 1 bytes)", makeIco(1, 1), true},
        {"header and directory alone (22 bytes)", makeIco(1, 1).substr(0, 22), false},
        {"128 images", makeIco(128, 4), true},
        {"129 images", makeIco(129, 4), false},
        {"no image", makeIco(0, 0) + std::string(16, '\0'), false},
        {"cursor file", makeIco(1, 8, 2), false},
        {"reserved not zero", reserved, false},
        {"last entry ends at the file's end", makeIco(2, 8), true},
        {"last entry one byte past the end", lastPastEnd, false},
        {"offset plus size overflows", huge, false},
        {"data size zero", zeroSize, false},
        {"directory cut short", shortDirectory, false},
        {"empty", "", false},
        // Images lie after the directory and never share bytes.
        {"128 entries pointing at the same data", sameData, false},
        {"two entries pointing at the same data", withEntry(makeIco(2, 8), 1, 8, 38), false},
        {"second image starts inside the first", withEntry(makeIco(2, 8), 1, 8, 45), false},
        {"first image reaches into the second", withEntry(makeIco(2, 8), 0, 9, 38), false},
        {"image inside the directory", withEntry(makeIco(2, 8), 0, 8, 37), false},
        {"image over the header", withEntry(makeIco(1, 8), 0, 8, 0), false},
        {"images in reverse order, touching", reversed, true},
        {"a gap between images", withEntry(makeIco(2, 8) + "xxxx", 1, 8, 50), true},
    };
    for (const auto& c : cases) EXPECT_EQ(validICO(c.bytes), c.want) << c.name;
}

// Images above 256 on a side are scaled by 256 / longer side and cut to whole pixels: 200 * 256 /
// 300 = 170.67 gives 170. For 322 the factor is rounded first and the product falls just short of
// 256, hence 255. A side never drops below 1, as with 4096x1, and smaller images are not enlarged.
TEST(IcoFromImage, SizesAndHeader) {
    struct Case {
        const char* name;
        std::string image;
        std::uint32_t width, height;
    } cases[] = {
        {"300x200 PNG", makePng(300, 200), 256, 170},
        {"322x322 PNG (factor first, in double)", makePng(322, 322), 255, 255},
        {"4096x1 PNG", makePng(4096, 1), 256, 1},
        {"1x4096 PNG", makePng(1, 4096), 1, 256},
        {"256x256 PNG, not scaled", makePng(256, 256), 256, 256},
        {"17x5 PNG, not scaled", makePng(17, 5), 17, 5},
        {"300x200 JPEG", makeJpeg(300, 200), 256, 170},
        {"48x48 JPEG", makeJpeg(48, 48), 48, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ico = icoFromImage(c.image);
        ASSERT_TRUE(ico.ok()) << ico.error().text;
        ASSERT_TRUE(validICO(*ico));
        // The checks below read the 22 bytes of header and entry, and the PNG has to follow them.
        ASSERT_GT(ico->size(), 22u);
        EXPECT_EQ(le16(*ico, 0), 0u);
        EXPECT_EQ(le16(*ico, 2), 1u);
        EXPECT_EQ(le16(*ico, 4), 1u);
        // The field is one byte, so the format writes 256 as 0.
        EXPECT_EQ(std::uint8_t((*ico)[6]), c.width == 256 ? 0 : c.width);
        EXPECT_EQ(std::uint8_t((*ico)[7]), c.height == 256 ? 0 : c.height);
        EXPECT_EQ((*ico)[8], 0);
        EXPECT_EQ((*ico)[9], 0);
        EXPECT_EQ(le16(*ico, 10), 1u);
        EXPECT_EQ(le16(*ico, 12), 32u);
        // The single image takes up the rest of the file, right behind the 6-byte header and its
        // 16-byte entry.
        EXPECT_EQ(le32(*ico, 14), ico->size() - 22);
        EXPECT_EQ(le32(*ico, 18), 22u);
        auto png = decodePngData(ico->substr(22));
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
    }
}

TEST(IcoFromImage, NearestNeighbourSamplesAndKeepsAlpha) {
    struct Case {
        std::uint32_t w, h;
    } cases[] = {{300, 200}, {322, 322}, {4096, 1}, {256, 256}, {40, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto ico = icoFromImage(makePng(c.w, c.h));
        ASSERT_TRUE(ico.ok());
        auto out = decodePngData(ico->substr(22));
        // Without this a failed decode, which reports zero width, would skip the loops and let the
        // case pass.
        ASSERT_GT(out.width, 0u);
        for (std::uint32_t y = 0; y < out.height; ++y)
            for (std::uint32_t x = 0; x < out.width; ++x) {
                // Integer division rounds down to the source pixel: from 300 to 256 columns, x =
                // 255 reads 255 * 300 / 256 = 298. The products stay far below 32 bits, as the
                // sources have at most 4096 pixels a side.
                auto want = patternAt(x * c.w / out.width, y * c.h / out.height);
                const std::uint8_t* got = &out.rgba[(std::size_t(y) * out.width + x) * 4];
                // ASSERT stops at the first wrong pixel; EXPECT could print tens of thousands of
                // failures.
                ASSERT_EQ(std::memcmp(got, want.data(), 4), 0) << "at " << x << "," << y;
            }
    }
}

std::string gif1x1() {
    return std::string(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
        43);
}

// A complete 24-bit bitmap: 14 bytes of file header and 40 of info header put the pixels at 54,
// and the three colour bytes are padded to a row of four, 58 bytes in total.
std::string bmp1x1() {
    std::string b = "BM";
    put32(b, 58);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, 1);
    put32(b, 1);
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, 4);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    b += std::string("\x00\x00\xff\x00", 4);
    return b;
}

std::string webp1x1() {
    // Lossless WebP, one transparent pixel.
    return std::string(
        "RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x00\x00\x00\x10\x07\x10\x11\x11\x88\x88"
        "\xfe\x07\x00",
        34);
}

TEST(IcoFromImage, RefusesOtherFormatsAndSizes) {
    // The first half still has the signature and the dimensions, so this gets past the size check
    // and fails in the decoder.
    std::string truncated = makePng(64, 64);
    truncated.resize(truncated.size() / 2);
    std::string badJpeg = makeJpeg(32, 32);
    // Removes the end marker along with the bytes before it, leaving the header with its
    // dimensions in place.
    badJpeg.resize(badJpeg.size() - 40);
    // One message covers sizes over 4096, formats other than PNG and JPEG, and input too short to
    // show its dimensions. The largest accepted side, 4096, is covered by SizesAndHeader.
    struct Case {
        const char* name;
        std::string image;
        const char* error;  // nullptr: any decoder error text
    } cases[] = {
        {"4097x1 PNG", makePng(4097, 1), "Invalid image dimensions"},
        {"1x4097 PNG", makePng(1, 4097), "Invalid image dimensions"},
        {"4097x2 JPEG", makeJpeg(4097, 2), "Invalid image dimensions"},
        {"GIF", gif1x1(), "Invalid image dimensions"},
        {"WebP", webp1x1(), "Invalid image dimensions"},
        {"BMP", bmp1x1(), "Invalid image dimensions"},
        {"empty", "", "Invalid image dimensions"},
        {"PNG signature only", makePng(8, 8).substr(0, 8), "Invalid image dimensions"},
        {"PNG cut in half", truncated, nullptr},
        {"JPEG without its end", badJpeg, nullptr},
    };
    for (const auto& c : cases) {
        auto r = icoFromImage(c.image);
        ASSERT_FALSE(r.ok()) << c.name;
        if (c.error)
            EXPECT_EQ(r.error().text, c.error) << c.name;
        else
            EXPECT_FALSE(r.error().text.empty()) << c.name;
    }
}

// In the scan list, each row gives the component count and index, the first and last coefficient,
// and the previous and new bit position. So 1, 5, 0, 2 sends coefficients 1 to 5 without their two
// lowest bits, and 1, 5, 2, 1 adds one bit later.
TEST(IcoFromImage, RefusesHostileAndDamagedJpeg) {
    // A progression with successive approximation stays well inside the limit.
    const std::vector<jpeg_scan_info> elevenScans{
        {1, {0}, 0, 0, 0, 3}, {1, {0}, 1, 5, 0, 2},  {1, {0}, 6, 20, 0, 2}, {1, {0}, 21, 63, 0, 2},
        {1, {0}, 0, 0, 3, 2}, {1, {0}, 1, 5, 2, 1},  {1, {0}, 6, 63, 2, 1}, {1, {0}, 0, 0, 2, 1},
        {1, {0}, 1, 5, 1, 0}, {1, {0}, 6, 63, 1, 0}, {1, {0}, 0, 0, 1, 0}};
    // The limit lies between 100 scans, which convert, and 101, which don't. Junk and missing data
    // are failures too, although libjpeg itself treats such damage as a warning and decodes on.
    struct Case {
        const char* name;
        std::string image;
        const char* error;  // nullptr: converts; "": any decoder error text
    } cases[] = {
        {"progressive, eleven scans", test::greyJpeg(300, 200, elevenScans), nullptr},
        {"progressive, 100 scans", test::scanBomb(64, 64, 100), nullptr},
        {"progressive, 101 scans", test::scanBomb(64, 64, 101), "Too many JPEG scans"},
        // The attack in small: every block of a 4096 x 4096 image passed over
        // once per scan, from a file of a few dozen kilobytes.
        {"4096x4096 of 1000 empty scans", test::scanBomb(4096, 4096, 1000), "Too many JPEG scans"},
        {"junk before the end marker", test::withExtraneousBytes(makeJpeg(300, 200)), ""},
        {"image data cut short", test::withDataCutShort(makeJpeg(300, 200)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = icoFromImage(c.image);
        if (!c.error) {
            EXPECT_TRUE(r.ok()) << r.error().text;
            continue;
        }
        // EXPECT with a continue, not ASSERT: a case that wrongly converts has no error to read,
        // but the remaining cases should still run.
        EXPECT_FALSE(r.ok());
        if (r.ok()) continue;
        if (*c.error)
            EXPECT_EQ(r.error().text, c.error);
        else
            EXPECT_FALSE(r.error().text.empty());
    }
}

// The deadline is a point in time, not a duration. Passing the current time means it has been
// reached by the time decoding starts, so the failure doesn't depend on the speed of the machine;
// one minute leaves ample room for the case that must succeed.
TEST(IcoFromImage, AJpegStillDecodingAtTheDeadlineFails) {
    using Clock = std::chrono::steady_clock;
    const std::string jpeg = makeJpeg(300, 200);
    const std::string png = makePng(300, 200);
    EXPECT_TRUE(icoFromImage(jpeg, Clock::now() + std::chrono::minutes(1)).ok());
    auto late = icoFromImage(jpeg, Clock::now());
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().text, "JPEG decoding took too long");
    // The deadline is checked while the file is read: a scan bomb under the
    // scan limit ends there too.
    auto bomb = icoFromImage(test::scanBomb(4096, 4096, 90), Clock::now());
    ASSERT_FALSE(bomb.ok());
    // With 90 scans the count limit of 100 can't be what stops it, so this text proves that the
    // deadline did.
    EXPECT_EQ(bomb.error().text, "JPEG decoding took too long");
}

}  // namespace
}  // namespace tw::setup
