// The PE reader and the resource writer: a file that our reader accepts
// and that gets a new icon still parses afterwards, holds the icon, and
// keeps the bytes of every other section.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/pe/pe_image.hpp"
#include "setup/pe/pe_resources.hpp"
#include "setup/pe/pe_writer.hpp"

namespace pe = tw::setup::pe;

namespace {

// Gives null when the directory table is too short to have a resource entry or when that entry's
// address is 0.
const pe::Section* resourceSection(const pe::Image& image) {
    if (image.directories.size() <= pe::kResourceDirectory) return nullptr;
    auto rva = image.directories[pe::kResourceDirectory].rva;
    return rva ? image.sectionAt(rva) : nullptr;
}

// Walks type 3, then name 1, the ids under which the fuzz target stores its icon, and accepts the
// bytes under any language. Entries keyed by a string are passed over.
bool holdsIcon(const pe::ResourceNode& root, const std::string& bytes) {
    for (const auto& type : root.children)
        if (!type.key.named && type.key.id == 3)
            for (const auto& name : type.children)
                if (!name.key.named && name.key.id == 1)
                    for (const auto& lang : name.children)
                        if (lang.data == bytes) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file(reinterpret_cast<const char*>(data), size);
    auto image = pe::parseImage(file);
    // Rejecting an input is a valid outcome here and below; the checks start once withResources
    // has produced a file.
    if (!image) return 0;
    auto resources = pe::readResources(*image, file);
    if (!resources) return 0;
    const std::string icon = "fuzz icon bytes";
    pe::setResource(*resources, 3, 1, 0x409, icon);
    auto out = pe::withResources(*image, file, *resources);
    if (!out) return 0;

    auto after = pe::parseImage(*out);
    if (!after) std::abort();
    auto again = pe::readResources(*after, *out);
    if (!again || !holdsIcon(*again, icon)) std::abort();
    // Identified by address in the loop below, so it has to come from the same image whose
    // sections are walked.
    const pe::Section* old = resourceSection(*image);
    for (std::size_t i = 0; i < image->sections.size(); ++i) {
        const auto& s = image->sections[i];
        // Sections are paired by index. The old resource section is left out because its content
        // is meant to change.
        if (&s == old || s.sizeOfRawData == 0 || i >= after->sections.size()) continue;
        const auto& n = after->sections[i];
        std::string_view before(file);
        std::string_view now(*out);
        // Adding in 64 bits keeps two large header values from wrapping to a small sum. A section
        // reaching past the end of the input has no complete bytes to compare.
        if (std::uint64_t(s.pointerToRawData) + s.sizeOfRawData > before.size()) continue;
        if (std::uint64_t(n.pointerToRawData) + s.sizeOfRawData > now.size()) std::abort();
        // Each side uses its own file offset, so a section may move as long as its bytes stay the
        // same.
        if (before.substr(s.pointerToRawData, s.sizeOfRawData) !=
            now.substr(n.pointerToRawData, s.sizeOfRawData))
            std::abort();
    }
    return 0;
}
