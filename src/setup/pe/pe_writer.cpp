#include "setup/pe/pe_writer.hpp"

#include <algorithm>

#include "setup/pe/pe_bytes.hpp"
#include "setup/pe/pe_checksum.hpp"

namespace tw::setup::pe {
namespace {

constexpr std::uint32_t kInitializedData = 0x00000040;
constexpr std::uint32_t kMemRead = 0x40000000;
constexpr char kSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};

std::uint64_t memoryEnd(const std::vector<Section>& sections) {
    std::uint64_t end = 0;
    for (const auto& s : sections)
        end = std::max<std::uint64_t>(end, s.virtualAddress + std::uint64_t(s.virtualExtent()));
    return end;
}

// Where the headers and every section's raw data end in the file.
std::uint64_t rawEnd(const Image& img) {
    std::uint64_t end = img.sizeOfHeaders;
    for (const auto& s : img.sections)
        if (s.sizeOfRawData)
            end = std::max<std::uint64_t>(end, std::uint64_t(s.pointerToRawData) + s.sizeOfRawData);
    return end;
}

bool overlaps(std::uint64_t a, std::uint64_t aLen, std::uint64_t b, std::uint64_t bLen) {
    return a < b + bLen && b < a + aLen;
}

// The existing resource section when the new tree may take its place: a
// section of its own (named .rsrc, the tree at its start, nothing else the
// headers point into) with room up to the next section in memory.
std::optional<std::size_t> reusableSection(const Image& img, std::uint32_t newSize) {
    const DataDirectory& dir = img.directories[kResourceDirectory];
    if (dir.rva == 0 || dir.size == 0) return std::nullopt;
    for (std::size_t i = 0; i < img.sections.size(); ++i) {
        const Section& s = img.sections[i];
        if (s.virtualAddress != dir.rva || s.virtualExtent() == 0) continue;
        // The section the reader takes the tree from; when an earlier one
        // overlaps it in memory, writing here would not be read back.
        if (img.sectionAt(dir.rva) != &s) return std::nullopt;
        if (std::string_view(s.name, 8) != std::string_view(kSectionName, 8)) return std::nullopt;
        for (std::uint32_t d = 0; d < img.directories.size(); ++d) {
            if (d == kResourceDirectory || d == kCertificateDirectory) continue;
            const DataDirectory& other = img.directories[d];
            if (other.size && overlaps(other.rva, other.size, s.virtualAddress, s.virtualExtent()))
                return std::nullopt;
        }
        if (img.entryPoint - s.virtualAddress < s.virtualExtent()) return std::nullopt;
        // Rewritten in place only when no other section's bytes share its
        // place in the file.
        for (const auto& other : img.sections)
            if (&other != &s && other.sizeOfRawData && s.sizeOfRawData &&
                overlaps(other.pointerToRawData, other.sizeOfRawData, s.pointerToRawData,
                         s.sizeOfRawData))
                return std::nullopt;
        for (const auto& next : img.sections)
            if (next.virtualAddress > s.virtualAddress &&
                std::uint64_t(s.virtualAddress) + newSize > next.virtualAddress)
                return std::nullopt;
        return i;
    }
    return std::nullopt;
}

void writeSectionHeader(std::string& out, const Section& s) {
    out.replace(s.headerOffset, 8, s.name, 8);
    wr32(out, s.headerOffset + 8, s.virtualSize);
    wr32(out, s.headerOffset + 12, s.virtualAddress);
    wr32(out, s.headerOffset + 16, s.sizeOfRawData);
    wr32(out, s.headerOffset + 20, s.pointerToRawData);
    wr32(out, s.headerOffset + 36, s.characteristics);
}

}  // namespace

Result<std::string> withResources(const Image& img, const std::string& file,
                                  const ResourceNode& resources) {
    if (img.directories.size() <= kResourceDirectory)
        return Error{"The executable has no resource directory entry"};
    // The headers are rewritten below; a section whose bytes lie among them
    // would change with them.
    const std::uint64_t headerEnd = std::max<std::uint64_t>(
        img.sizeOfHeaders, img.sectionTableOffset + kSectionHeaderSize * img.sections.size());
    for (const auto& s : img.sections)
        if (s.sizeOfRawData && s.pointerToRawData < headerEnd)
            return Error{"The executable's sections overlap its headers"};
    std::string out = file;
    std::vector<Section> sections = img.sections;

    // A signature no longer matches once resources change; it must be the
    // last thing in the file, and it goes.
    if (img.directories.size() > kCertificateDirectory &&
        img.directories[kCertificateDirectory].size) {
        const DataDirectory& cert = img.directories[kCertificateDirectory];
        if (std::uint64_t(cert.rva) + cert.size != out.size() || cert.rva < rawEnd(img))
            return Error{"The executable's signature is not at its end"};
        out.resize(cert.rva);
        wr32(out, img.directoryOffset(kCertificateDirectory), 0);
        wr32(out, img.directoryOffset(kCertificateDirectory) + 4, 0);
    }

    const std::uint64_t size = layoutResources(resources, 0).size();
    const std::uint64_t raw = alignUp(size, img.fileAlignment);
    if (raw > 0x7FFFFFFF) return Error{"The resources are too large"};
    std::int64_t rawGrowth = 0;
    Section* target = nullptr;

    if (auto reuse = reusableSection(img, std::uint32_t(size))) {
        Section& s = sections[*reuse];
        const std::uint64_t rawEnd = std::uint64_t(s.pointerToRawData) + s.sizeOfRawData;
        const bool atFileEnd = s.sizeOfRawData && rawEnd == out.size();
        const std::uint32_t oldRaw = s.sizeOfRawData;
        if (atFileEnd) {
            // The last data in the file: grow or shrink it where it is.
            out.resize(s.pointerToRawData + raw);
            s.sizeOfRawData = std::uint32_t(raw);
        } else if (raw <= s.sizeOfRawData) {
            std::fill(out.begin() + s.pointerToRawData, out.begin() + rawEnd, '\0');
        } else {
            // Too big for its old place in the file: its data moves to the end.
            s.pointerToRawData = std::uint32_t(alignUp(out.size(), img.fileAlignment));
            s.sizeOfRawData = std::uint32_t(raw);
            out.resize(s.pointerToRawData + raw);
        }
        // Sections stay adjacent in memory: only the last one may shrink.
        const bool last =
            s.virtualAddress + std::uint64_t(s.virtualExtent()) >= memoryEnd(sections);
        s.virtualSize = last ? std::uint32_t(size) : std::max(s.virtualSize, std::uint32_t(size));
        rawGrowth = std::int64_t(s.sizeOfRawData) - oldRaw;
        target = &s;
    } else {
        // A new last section, its header in the free space after the table.
        const std::size_t headerAt = img.sectionTableOffset + kSectionHeaderSize * sections.size();
        std::uint64_t room = img.sizeOfHeaders;
        for (const auto& s : sections) {
            if (s.sizeOfRawData) room = std::min<std::uint64_t>(room, s.pointerToRawData);
            room = std::min<std::uint64_t>(room, s.virtualAddress);
        }
        if (headerAt + kSectionHeaderSize > room ||
            !inside(headerAt, kSectionHeaderSize, out.size()) || sections.size() >= 0xFFFF ||
            std::any_of(out.begin() + headerAt, out.begin() + headerAt + kSectionHeaderSize,
                        [](char c) { return c != 0; }))
            return Error{"The executable has no room for another section"};
        Section s;
        s.headerOffset = headerAt;
        std::copy(kSectionName, kSectionName + 8, s.name);
        // After every section in memory, and never over the headers.
        const std::uint64_t rva =
            alignUp(std::max<std::uint64_t>({memoryEnd(sections), img.sizeOfHeaders, 1}),
                    img.sectionAlignment);
        const std::uint64_t at = alignUp(out.size(), img.fileAlignment);
        if (rva + raw > 0xFFFFFFFF || at + raw > 0xFFFFFFFF)
            return Error{"The resources are too large"};
        s.virtualAddress = std::uint32_t(rva);
        s.virtualSize = std::uint32_t(size);
        s.pointerToRawData = std::uint32_t(at);
        s.sizeOfRawData = std::uint32_t(raw);
        s.characteristics = kInitializedData | kMemRead;
        out.resize(s.pointerToRawData + raw);
        wr16(out, img.coffOffset + 2, std::uint16_t(sections.size() + 1));
        rawGrowth = std::int64_t(raw);
        sections.push_back(s);
        target = &sections.back();
    }

    const std::string table = layoutResources(resources, target->virtualAddress);
    out.replace(target->pointerToRawData, table.size(), table);
    writeSectionHeader(out, *target);

    wr32(out, img.directoryOffset(kResourceDirectory), target->virtualAddress);
    wr32(out, img.directoryOffset(kResourceDirectory) + 4, std::uint32_t(size));
    const std::size_t initAt = img.sizeOfInitializedDataOffset();
    wr32(out, initAt, std::uint32_t(std::int64_t(rd32(out, initAt)) + rawGrowth));
    wr32(out, img.sizeOfImageOffset(),
         std::uint32_t(alignUp(memoryEnd(sections), img.sectionAlignment)));
    wr32(out, img.checkSumOffset(), imageChecksum(out, img.checkSumOffset()));
    return out;
}

}  // namespace tw::setup::pe
