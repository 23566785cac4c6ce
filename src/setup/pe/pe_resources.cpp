/*
 * Turns the resource section of an executable into a tree of nodes and back into bytes. Reading
 * descends recursively from the root directory; offsets in the tables count from that root and are
 * checked against the section's bytes before use. Edits change the tree in place and put new
 * integer identifiers in ascending position. Writing takes two passes: plan fixes where each part
 * goes, then layoutResources fills a zeroed buffer at those offsets. The offset maps are keyed by
 * node address, so the tree must not change between the passes.
 */
#include "setup/pe/pe_resources.hpp"

#include <algorithm>
#include <unordered_map>

#include "setup/pe/pe_bytes.hpp"

namespace tw::setup::pe {
namespace {

constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kDirectoryHeader = 16;
constexpr std::size_t kDirectoryEntry = 8;
constexpr std::size_t kDataEntry = 16;
constexpr int kLevels = 3;  // type, name, language

Error malformed() {
    return Error{"The executable's resource table is malformed"};
}

struct Reader {
    const Image& image;
    const std::string& file;
    std::size_t base;  // file offset of the resource root
    std::size_t size;  // bytes of the resource section from the root on
    int visited = 0;

    // The high bit tells the two kinds apart: 0x10 is the integer 16, while 0x80000120 is a name
    // stored 0x120 bytes from the root, as a 16-bit length followed by that many UTF-16 units.
    Result<ResourceKey> key(std::uint32_t nameField) const {
        ResourceKey k;
        if (!(nameField & kHighBit)) {
            if (nameField > 0xFFFF) return malformed();
            k.id = std::uint16_t(nameField);
            return k;
        }
        std::size_t at = nameField & ~kHighBit;
        if (!inside(at, 2, size)) return malformed();
        std::size_t length = rd16(file, base + at);
        // The length had to be read first, so the range check comes in two steps.
        if (!inside(at + 2, 2 * length, size)) return malformed();
        k.named = true;
        for (std::size_t i = 0; i < length; ++i)
            k.name += char16_t(rd16(file, base + at + 2 + 2 * i));
        return k;
    }

    // Unlike the offsets in the tables, a data entry holds an RVA, so the image must translate it
    // into a file offset. The bytes are copied into the node.
    Status leaf(std::uint32_t at, ResourceNode& node) const {
        if (!inside(at, kDataEntry, size)) return malformed();
        std::uint32_t rva = rd32(file, base + at);
        std::uint32_t length = rd32(file, base + at + 4);
        node.codePage = rd32(file, base + at + 8);
        auto offset = image.fileOffset(rva, length);
        if (!offset) return malformed();
        node.data.assign(file, *offset, length);
        return {};
    }

    Status directory(std::uint32_t at, ResourceNode& node, int level) {
        // Every directory is visited once at most; a table that loops or
        // shares subtrees ends here instead of growing without bound.
        if (++visited > 65536 || !inside(at, kDirectoryHeader, size)) return malformed();
        const std::size_t d = base + at;
        node.characteristics = rd32(file, d);
        node.timeDateStamp = rd32(file, d + 4);
        node.majorVersion = rd16(file, d + 8);
        node.minorVersion = rd16(file, d + 10);
        // Named and integer entries are counted separately but stored as one run. With 2 named and
        // 3 integer entries, 5 * 8 = 40 bytes must follow the 16-byte header.
        std::size_t count = std::size_t(rd16(file, d + 12)) + rd16(file, d + 14);
        if (!inside(at + kDirectoryHeader, count * kDirectoryEntry, size)) return malformed();
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t e = d + kDirectoryHeader + i * kDirectoryEntry;
            auto k = key(rd32(file, e));
            if (!k) return k.error();
            std::uint32_t target = rd32(file, e + 4);
            ResourceNode child;
            child.key = std::move(*k);
            bool isDirectory = target & kHighBit;
            // Levels 0 and 1 may hold only subdirectories and level 2 only data entries, which
            // also limits the recursion to three levels.
            if (isDirectory != (level < kLevels - 1)) return malformed();
            auto st =
                isDirectory ? directory(target & ~kHighBit, child, level + 1) : leaf(target, child);
            if (!st) return st;
            node.children.push_back(std::move(child));
        }
        return {};
    }
};

// Finds the first integer entry not below id, passing over the named ones, and inserts before it
// if the identifier is absent: with 3 and 10 present, 5 goes before 10. This relies on the
// integers already ascending. The returned reference holds only until the parent's children change
// again.
ResourceNode& child(ResourceNode& parent, std::uint16_t id) {
    auto& kids = parent.children;
    auto it = std::find_if(kids.begin(), kids.end(),
                           [&](const ResourceNode& n) { return !n.key.named && n.key.id >= id; });
    if (it != kids.end() && it->key.id == id) return *it;
    ResourceNode fresh;
    fresh.key.id = id;
    return *kids.insert(it, std::move(fresh));
}

// Offsets of every part of the section, computed before anything is written.
// Order as linkers write it: all directory tables level by level, the name
// strings, the data entries, then the data, each blob on an 8-byte boundary.
struct Layout {
    std::vector<const ResourceNode*> directories;  // root, types, names
    std::vector<const ResourceNode*> leaves;       // languages
    std::vector<const ResourceNode*> named;        // entries with a name string
    std::unordered_map<const ResourceNode*, std::size_t> directoryAt, nameAt, entryAt, dataAt;
    std::size_t size = 0;
};

Layout plan(const ResourceNode& root) {
    Layout l;
    // The root goes first so that its table lands at offset 0, the start of the section.
    l.directories.push_back(&root);
    for (const auto& type : root.children) l.directories.push_back(&type);
    for (const auto& type : root.children)
        for (const auto& name : type.children) l.directories.push_back(&name);
    for (const auto& type : root.children)
        for (const auto& name : type.children)
            for (const auto& lang : name.children) l.leaves.push_back(&lang);

    std::size_t at = 0;
    for (const auto* d : l.directories) {
        l.directoryAt[d] = at;
        // A root with two types takes 16 + 2 * 8 = 32 bytes, so the first type's table starts at
        // 32.
        at += kDirectoryHeader + kDirectoryEntry * d->children.size();
        for (const auto& c : d->children)
            if (c.key.named) l.named.push_back(&c);
    }
    for (const auto* n : l.named) {
        l.nameAt[n] = at;
        // Two bytes for the length and no terminator: a name of 5 units takes 12 bytes.
        at += 2 + 2 * n->key.name.size();
    }
    at = alignUp(at, 8);
    for (const auto* leaf : l.leaves) {
        l.entryAt[leaf] = at;
        at += kDataEntry;
    }
    for (const auto* leaf : l.leaves) {
        // A 13-byte blob at 0x100 ends at 0x10D, and the next one starts at 0x110.
        at = alignUp(at, 8);
        l.dataAt[leaf] = at;
        at += leaf->data.size();
    }
    l.size = alignUp(at, 8);
    return l;
}

}  // namespace

Result<ResourceNode> readResources(const Image& image, const std::string& file) {
    ResourceNode root;
    if (image.directories.size() <= kResourceDirectory) return root;
    const DataDirectory& dir = image.directories[kResourceDirectory];
    if (dir.rva == 0 || dir.size == 0) return root;
    const Section* s = image.sectionAt(dir.rva);
    if (!s) return malformed();
    std::uint32_t within = dir.rva - s->virtualAddress;
    // Only raw bytes exist in the file, so the root must lie among them; this also keeps the
    // subtraction below from wrapping. A root at 0x5200 in a section at 0x5000 with 0x1000 raw
    // bytes leaves 0xE00 bytes to read.
    if (within >= s->sizeOfRawData) return malformed();
    Reader r{image, file, std::size_t(s->pointerToRawData) + within, s->sizeOfRawData - within};
    auto st = r.directory(0, root, 0);
    if (!st) return st.error();
    return root;
}

void setResource(ResourceNode& root, std::uint16_t type, std::uint16_t name, std::uint16_t language,
                 std::string data) {
    // Each call creates its level if it is missing. The references stay valid because a deeper
    // call changes only the children of the node it was given. A new leaf has code page 0.
    ResourceNode& leaf = child(child(child(root, type), name), language);
    leaf.data = std::move(data);
}

// The rva goes only into the data entries and never affects the length, so withResources can
// measure the section with rva 0 before it knows the final address.
std::string layoutResources(const ResourceNode& root, std::uint32_t rva) {
    Layout l = plan(root);
    std::string out(l.size, '\0');
    for (const ResourceNode* d : l.directories) {
        const std::size_t at = l.directoryAt.at(d);
        wr32(out, at, d->characteristics);
        wr32(out, at + 4, d->timeDateStamp);
        wr16(out, at + 8, d->majorVersion);
        wr16(out, at + 10, d->minorVersion);
        // The header carries two counts, which describe the entries correctly only while the named
        // children come first.
        auto named = std::count_if(d->children.begin(), d->children.end(),
                                   [](const ResourceNode& c) { return c.key.named; });
        wr16(out, at + 12, std::uint16_t(named));
        wr16(out, at + 14, std::uint16_t(d->children.size() - std::size_t(named)));
        for (std::size_t j = 0; j < d->children.size(); ++j) {
            const ResourceNode* c = &d->children[j];
            const std::size_t e = at + kDirectoryHeader + j * kDirectoryEntry;
            wr32(out, e, c->key.named ? kHighBit | std::uint32_t(l.nameAt.at(c)) : c->key.id);
            // Presence in directoryAt decides the kind, not whether there are children, so an
            // empty type or name is still written as a directory.
            auto sub = l.directoryAt.find(c);
            wr32(out, e + 4,
                 sub != l.directoryAt.end() ? kHighBit | std::uint32_t(sub->second)
                                            : std::uint32_t(l.entryAt.at(c)));
        }
    }
    for (const ResourceNode* n : l.named) {
        const std::size_t at = l.nameAt.at(n);
        wr16(out, at, std::uint16_t(n->key.name.size()));
        for (std::size_t k = 0; k < n->key.name.size(); ++k)
            wr16(out, at + 2 + 2 * k, std::uint16_t(n->key.name[k]));
    }
    for (const ResourceNode* leaf : l.leaves) {
        const std::size_t e = l.entryAt.at(leaf);
        const std::size_t data = l.dataAt.at(leaf);
        // The one field that needs the section's address: with rva 0x5000, data at offset 0x120 is
        // recorded as 0x5120.
        wr32(out, e, rva + std::uint32_t(data));
        wr32(out, e + 4, std::uint32_t(leaf->data.size()));
        wr32(out, e + 8, leaf->codePage);
        wr32(out, e + 12, 0);
        out.replace(data, leaf->data.size(), leaf->data);
    }
    return out;
}

}  // namespace tw::setup::pe
