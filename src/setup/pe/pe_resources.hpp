#pragma once
// The resource tree of an executable (type / name / language) as a value:
// read from a file's resource section, changed, and laid out again as the
// bytes of a new resource section.
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "setup/pe/pe_image.hpp"

namespace tw::setup::pe {

// An entry's identifier: an integer or a UTF-16 name.
struct ResourceKey {
    bool named = false;
    std::uint16_t id = 0;
    std::u16string name;
    bool operator==(const ResourceKey& o) const {
        return named == o.named && (named ? name == o.name : id == o.id);
    }
};

struct ResourceNode {
    ResourceKey key;  // unused at the root
    // Directory header fields, kept from the file.
    std::uint32_t characteristics = 0;
    std::uint32_t timeDateStamp = 0;
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    // Directories hold children: named entries first in their file order,
    // then integer identifiers ascending. Leaves (the third level) hold data.
    std::vector<ResourceNode> children;
    std::string data;
    std::uint32_t codePage = 0;
};

// Reads the resource tree of the image; an image without resources yields an
// empty root.
Result<ResourceNode> readResources(const Image& image, const std::string& file);

// Adds the resource, or replaces the data of the one with the same type, name
// and language (its place and code page are kept).
void setResource(ResourceNode& root, std::uint16_t type, std::uint16_t name, std::uint16_t language,
                 std::string data);

// The resource section bytes for the tree when the section starts at rva.
std::string layoutResources(const ResourceNode& root, std::uint32_t rva);

}  // namespace tw::setup::pe
