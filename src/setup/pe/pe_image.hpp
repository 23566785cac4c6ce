#pragma once
// The parts of a PE executable's headers that the resource writer reads and
// rewrites: the optional header's sizes, the data directories and the section table.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tw::setup::pe {

inline constexpr std::size_t kSectionHeaderSize = 40;
inline constexpr std::uint32_t kResourceDirectory = 2;
inline constexpr std::uint32_t kCertificateDirectory = 4;

struct Section {
    std::size_t headerOffset = 0;  // file offset of its 40-byte header
    char name[8] = {};
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t sizeOfRawData = 0;
    std::uint32_t pointerToRawData = 0;
    std::uint32_t characteristics = 0;
    // Extent in memory: the virtual size, or the raw size when that is 0.
    std::uint32_t virtualExtent() const { return virtualSize ? virtualSize : sizeOfRawData; }
};

struct DataDirectory {
    std::uint32_t rva = 0;  // a file offset for the certificate table
    std::uint32_t size = 0;
};

struct Image {
    std::size_t coffOffset = 0;      // file offset of the COFF file header
    std::size_t optionalOffset = 0;  // file offset of the optional header
    std::size_t sectionTableOffset = 0;
    std::size_t dataDirectoryOffset = 0;
    bool pe32plus = false;
    std::uint32_t entryPoint = 0;
    std::uint32_t sectionAlignment = 0;
    std::uint32_t fileAlignment = 0;
    std::uint32_t sizeOfHeaders = 0;
    std::uint32_t numberOfRvaAndSizes = 0;
    std::vector<DataDirectory> directories;
    std::vector<Section> sections;

    // Field offsets in the optional header, the same for PE32 and PE32+.
    std::size_t sizeOfInitializedDataOffset() const { return optionalOffset + 8; }
    std::size_t sizeOfImageOffset() const { return optionalOffset + 56; }
    std::size_t checkSumOffset() const { return optionalOffset + 64; }
    std::size_t directoryOffset(std::uint32_t index) const {
        return dataDirectoryOffset + 8 * std::size_t(index);
    }

    // The section whose memory range holds the address, or nullptr.
    const Section* sectionAt(std::uint32_t rva) const;
    // File offset of [rva, rva + size) when it lies in one section's raw data.
    std::optional<std::size_t> fileOffset(std::uint32_t rva, std::uint32_t size) const;
};

// Reads and checks the headers of an executable file's bytes.
Result<Image> parseImage(const std::string& file);

}  // namespace tw::setup::pe
