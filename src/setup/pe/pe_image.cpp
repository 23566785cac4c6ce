/*
 * Parses an executable's headers into an Image and maps memory addresses to file offsets through
 * its section table. parseImage works from the front of the file, and each range is checked
 * against the buffer before it is read, because the rd16 and rd32 helpers do no checking. Any
 * broken rule gives the same error, so a returned Image has sections whose raw data lies within
 * the file.
 */
#include "setup/pe/pe_image.hpp"

#include "setup/pe/pe_bytes.hpp"

namespace tw::setup::pe {
namespace {

constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;

Error notExecutable() {
    return Error{"The file is not a valid Windows executable"};
}

bool powerOfTwo(std::uint32_t v) {
    return v && (v & (v - 1)) == 0;
}

}  // namespace

// The pointer refers into the sections vector, so changing that vector can leave it dangling.
const Section* Image::sectionAt(std::uint32_t rva) const {
    for (const auto& s : sections)
        if (rva >= s.virtualAddress && rva - s.virtualAddress < s.virtualExtent()) return &s;
    return nullptr;
}

std::optional<std::size_t> Image::fileOffset(std::uint32_t rva, std::uint32_t size) const {
    const Section* s = sectionAt(rva);
    if (!s && size == 0) {
        // An empty range may sit at the very end of a section (resource
        // compilers put zero-length data there).
        for (const auto& c : sections)
            if (rva >= c.virtualAddress && rva - c.virtualAddress == c.virtualExtent()) s = &c;
    }
    // A section without raw data has no bytes in the file to point at.
    if (!s || s->sizeOfRawData == 0) return std::nullopt;
    // With a section at address 0x1000 and 0x200 raw bytes at file offset 0x400, address 0x1010
    // gives 0x410. A size of 0x200 from there would run past the raw data and gives nullopt, even
    // if the section is larger in memory.
    std::uint32_t within = rva - s->virtualAddress;
    if (!inside(within, size, s->sizeOfRawData)) return std::nullopt;
    return std::size_t(s->pointerToRawData) + within;
}

Result<Image> parseImage(const std::string& b) {
    Image img;
    // 0x40 bytes are the least that let the four-byte offset at 0x3C be read.
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') return notExecutable();
    std::uint32_t peOffset = rd32(b, 0x3C);
    // The 24 bytes are the signature and the COFF header, which covers the reads at +2 and +16
    // below. The explicit length 4 keeps the two zero bytes in the comparison; a plain C string
    // would end after "PE".
    if (!inside(peOffset, 4 + 20, b.size()) || b.compare(peOffset, 4, std::string("PE\0\0", 4)))
        return notExecutable();
    img.coffOffset = peOffset + 4;
    std::uint16_t sectionCount = rd16(b, img.coffOffset + 2);
    std::uint16_t optionalSize = rd16(b, img.coffOffset + 16);
    img.optionalOffset = img.coffOffset + 20;
    if (!inside(img.optionalOffset, optionalSize, b.size()) || optionalSize < 2)
        return notExecutable();

    std::uint16_t magic = rd16(b, img.optionalOffset);
    if (magic != kMagicPe32 && magic != kMagicPe32Plus) return notExecutable();
    img.pe32plus = magic == kMagicPe32Plus;
    // The size of the optional header ahead of the data directories; the directory count is its
    // last four bytes, hence fixedPart - 4 below.
    const std::size_t fixedPart = img.pe32plus ? 112 : 96;
    if (optionalSize < fixedPart) return notExecutable();

    const std::size_t o = img.optionalOffset;
    img.entryPoint = rd32(b, o + 16);
    img.sectionAlignment = rd32(b, o + 32);
    img.fileAlignment = rd32(b, o + 36);
    img.sizeOfHeaders = rd32(b, o + 60);
    img.numberOfRvaAndSizes = rd32(b, o + fixedPart - 4);
    img.dataDirectoryOffset = o + fixedPart;
    if (!powerOfTwo(img.fileAlignment) || !powerOfTwo(img.sectionAlignment) ||
        img.fileAlignment > img.sectionAlignment || img.fileAlignment > 0x10000)
        return notExecutable();
    // The count comes from the file, so it must fit the optional header before the loop reads 8
    // bytes for each entry. A PE32+ header of 240 bytes has room for (240 - 112) / 8 = 16.
    if (img.numberOfRvaAndSizes > (optionalSize - fixedPart) / 8) return notExecutable();
    for (std::uint32_t i = 0; i < img.numberOfRvaAndSizes; ++i)
        img.directories.push_back(
            {rd32(b, img.directoryOffset(i)), rd32(b, img.directoryOffset(i) + 4)});

    img.sectionTableOffset = img.optionalOffset + optionalSize;
    if (!inside(img.sectionTableOffset, std::size_t(sectionCount) * kSectionHeaderSize, b.size()))
        return notExecutable();
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        Section s;
        s.headerOffset = img.sectionTableOffset + kSectionHeaderSize * i;
        // A name of eight characters fills the array without a terminating zero, so it must not be
        // used as a C string.
        b.copy(s.name, 8, s.headerOffset);
        s.virtualSize = rd32(b, s.headerOffset + 8);
        s.virtualAddress = rd32(b, s.headerOffset + 12);
        s.sizeOfRawData = rd32(b, s.headerOffset + 16);
        s.pointerToRawData = rd32(b, s.headerOffset + 20);
        s.characteristics = rd32(b, s.headerOffset + 36);
        // A section without raw data may carry any file pointer, so its pointer is not checked;
        // fileOffset refuses such sections.
        if (s.sizeOfRawData && !inside(s.pointerToRawData, s.sizeOfRawData, b.size()))
            return notExecutable();
        img.sections.push_back(s);
    }
    return img;
}

}  // namespace tw::setup::pe
