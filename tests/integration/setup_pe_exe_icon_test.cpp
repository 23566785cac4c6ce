// setExeIcon on real Windows executables (MinGW-w64, exe_icon_samples/), read back
// by independent tools: python3-pefile (resource tree, layout, checksum) and
// icoutils' wrestool (raw resource extraction).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <boost/json.hpp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "setup/icon/ico.hpp"
#include "setup/pe/exe_icon.hpp"
#include "setup/pe/pe_bytes.hpp"
#include "setup/pe/pe_image.hpp"
#include "setup/pe/pe_resources.hpp"
#include "setup/pe/pe_writer.hpp"
#include "setup_icon_images.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace tw::setup {
namespace {

namespace fs = std::filesystem;
namespace pe = tw::setup::pe;
namespace json = boost::json;
using test::makeIco;
using test::makePng;
using test::put16;
using test::put32;
using test::readFile;
using test::writeFile;

using test::Ran;
using test::run;

using test::quote;

// Two lower-case digits per byte, the form in which the dump script's data is compared. The loop
// variable must be unsigned: 0x89 then gives 8 and 9, where a negative char would index outside
// the digits.
std::string hex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// The group directory as the icon format defines it, built independently.
std::string expectedGroup(const std::string& ico) {
    // The image count is a little-endian 16-bit number at offset 4. The six header bytes are then
    // taken over unchanged.
    std::size_t n = std::uint8_t(ico[4]) | std::uint8_t(ico[5]) << 8;
    std::string g = ico.substr(0, 6);
    for (std::size_t i = 0; i < n; ++i) {
        // An ICO entry has 16 bytes and ends in a 4-byte file offset. A group entry keeps the
        // first 12 and ends in a 2-byte resource number instead, so it has 14: one image makes 6 +
        // 14 = 20 bytes.
        g += ico.substr(6 + 16 * i, 12);
        put16(g, std::uint32_t(i + 1));
    }
    return g;
}

std::string imageData(const std::string& ico, std::size_t i) {
    // Each byte goes through uint8_t first, so values from 0x80 up do not spread their sign into
    // the higher bytes.
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(ico[at])) |
               std::uint32_t(std::uint8_t(ico[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(ico[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(ico[at + 3])) << 24;
    };
    // An entry holds the image's size at +8 and its file offset at +12. For i = 1 the entry starts
    // at 22, so these are read at 30 and 34.
    return ico.substr(le32(6 + 16 * i + 12), le32(6 + 16 * i + 8));
}

using Key = std::tuple<std::string, std::string, std::int64_t>;  // type, name, language
// Both fields take part in the comparison, so a changed code page counts as a changed resource.
struct Resource {
    std::string data;  // hex
    std::int64_t codepage = 0;
    bool operator==(const Resource&) const = default;
};
using Resources = std::map<Key, Resource>;

// Numbers become decimal text because types and names may also be words, such as MYTYPE. The
// result must match what text() makes of the dump's values.
Key key(std::uint16_t type, std::uint16_t name, std::int64_t lang) {
    return {std::to_string(type), std::to_string(name), lang};
}

std::string text(const json::value& v) {
    return v.is_string() ? std::string(v.as_string()) : std::to_string(v.as_int64());
}

// The resources are pulled out into a map for comparing whole sets. The complete JSON stays
// available for checks of single header fields.
struct Dump {
    json::object all;
    Resources resources;
    std::vector<std::string> problems;
};

Dump dump(const fs::path& exe) {
    Ran r = run("/usr/bin/python3 " + quote(fs::path(TW_SOURCE_DIR) / "tests/support/pe_dump.py") +
                " " + quote(exe));
    Dump d;
    EXPECT_EQ(r.status, 0) << "pefile could not read " << exe;
    // EXPECT does not leave the function, and the output of a failed script may not be parseable.
    if (r.status != 0) return d;
    d.all = json::parse(r.out).as_object();
    for (const auto& res : d.all.at("resources").as_array()) {
        const auto& o = res.as_object();
        d.resources[{text(o.at("type")), text(o.at("name")), o.at("lang").as_int64()}] =
            Resource{std::string(o.at("data").as_string()), o.at("codepage").as_int64()};
    }
    // Only collected here; expectSound turns them into failures, so a test decides which dumps
    // have to be free of them.
    for (const auto& p : d.all.at("problems").as_array()) d.problems.emplace_back(p.as_string());
    return d;
}

// wrestool's view of one resource, raw.
std::string wrestool(const fs::path& exe, int type, int name, int lang) {
    // Without --raw, wrestool would turn an icon group back into an .ico file, and the directory's
    // own bytes could not be compared.
    Ran r = run("wrestool -x --raw -t " + std::to_string(type) + " -n " + std::to_string(name) +
                " -L " + std::to_string(lang) + " " + quote(exe) + " 2>/dev/null");
    EXPECT_EQ(r.status, 0);
    return r.out;
}

// The test executables, built with the tests (exe_icon_samples/): each test
// stamps copies of them and only reads the originals.
class ExeIcon : public ::testing::Test {
  protected:
    static fs::path samples() { return TW_EXE_ICON_SAMPLES; }

    // Stops each test early with advice on what to build, instead of letting a later copy fail.
    void SetUp() override {
        for (const char* name :
             {"plain.exe", "debug.exe", "own.exe", "owndebug.exe", "ref.exe", "ref.ico"})
            ASSERT_TRUE(fs::is_regular_file(samples() / name))
                << samples() / name << " is missing: build the exe_icon_samples target";
    }

    // A fresh copy of one of the built executables.
    fs::path copy(const std::string& name) {
        fs::path to = work_.path() / name;
        // Refuses an existing target, so a test that needs the same sample twice has to remove the
        // first copy.
        fs::copy_file(samples() / name, to);
        return to;
    }

    test::TempDir work_;
};

void expectSound(const Dump& d, const char* what) {
    EXPECT_TRUE(d.problems.empty()) << what << ": " << json::serialize(d.all.at("problems"));
}

// SizeOfInitializedData grows by what the initialized-data sections grew.
void expectSizesTrack(const Dump& before, const Dump& after) {
    // Only the growth is compared, so the header field need not equal the sum in the linker's own
    // output. If .rsrc gains 0x200 bytes in the file, the field must rise by 0x200.
    auto n = [](const Dump& d, const char* k) { return d.all.at(k).as_int64(); };
    EXPECT_EQ(n(after, "sizeOfInitializedData") - n(before, "sizeOfInitializedData"),
              n(after, "initializedRawSum") - n(before, "initializedRawSum"));
}

TEST_F(ExeIcon, OnePngIconIsOneImageAndATwentyByteGroup) {
    std::string png = makePng(48, 48, 3);
    auto ico = icoFromImage(png);
    ASSERT_TRUE(ico.ok());
    for (const char* name : {"plain.exe", "debug.exe"}) {
        SCOPED_TRACE(name);
        fs::path exe = copy(name);
        auto before = dump(exe);
        auto st = setExeIcon(exe, *ico);
        ASSERT_TRUE(st.ok()) << st.error().text;
        auto after = dump(exe);
        expectSound(after, name);
        expectSizesTrack(before, after);
        // Starts from what was there before, so a lost resource fails the comparison just as an
        // extra one does.
        Resources want = before.resources;
        // Type 3 is a single icon image and type 14 the group directory that refers to it;
        // language 0 is neutral.
        want[key(3, 1, 0)] = {hex(png), 0};
        want[key(14, 1, 0)] = {hex(expectedGroup(*ico)), 0};
        EXPECT_EQ(after.resources, want);
        EXPECT_EQ(expectedGroup(*ico).size(), 20u);
        // A second reader confirms the bytes, so the result does not rest on pefile alone.
        EXPECT_EQ(wrestool(exe, 3, 1, 0), png);
        EXPECT_EQ(wrestool(exe, 14, 1, 0), expectedGroup(*ico));
        EXPECT_EQ(after.all.at("resourceSection"), ".rsrc");
    }
}

TEST_F(ExeIcon, ThreeImagesMatchWhatTheResourceCompilerWrites) {
    const std::string ico = readFile(samples() / "ref.ico");
    fs::path exe = copy("plain.exe");
    ASSERT_TRUE(setExeIcon(exe, ico).ok());
    auto after = dump(exe);
    expectSound(after, "plain.exe");
    const std::string group = expectedGroup(ico);
    // Six header bytes and three entries of 14.
    ASSERT_EQ(group.size(), 48u);
    // Begins empty: this executable has no resources of its own, so the icon has to be all there
    // is.
    Resources want;
    for (std::uint16_t i = 0; i < 3; ++i) want[key(3, i + 1, 0)] = {hex(imageData(ico, i)), 0};
    want[key(14, 1, 0)] = {hex(group), 0};
    EXPECT_EQ(after.resources, want);
    // The image number is in the last two bytes of each entry: at 6 + 12 = 18 for the first, then
    // at 32 and 46.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(group.substr(18 + 14 * i, 2), std::string({char(i + 1), 0}));

    // windres + ld put the same .ico into an executable of their own: the
    // images and the group directory must be the same bytes (its language
    // is the compiler's default).
    auto ref = dump(samples() / "ref.exe");
    expectSound(ref, "ref.exe");
    // Language and code page are set to 0 on this side, which leaves type, name and bytes to be
    // compared.
    Resources refIcons;
    for (const auto& [k, v] : ref.resources)
        refIcons[{std::get<0>(k), std::get<1>(k), 0}] = {v.data, 0};
    EXPECT_EQ(refIcons, want);
}

TEST_F(ExeIcon, KeepsOtherResourcesAndReplacesTheSameIdentifiersInPlace) {
    const std::string ico = readFile(samples() / "ref.ico");
    for (const char* name : {"own.exe", "owndebug.exe"}) {
        SCOPED_TRACE(name);
        fs::path exe = copy(name);
        auto before = dump(exe);
        expectSound(before, name);
        // What the resource compiler put there: icon groups 1 in language 0
        // (two images) and 1033, versions, strings, data in two languages, a name.
        ASSERT_TRUE(before.resources.count(key(14, 1, 0)));
        ASSERT_TRUE(before.resources.count(key(14, 1, 1033)));
        ASSERT_TRUE(before.resources.count(key(10, 7, 1031)));
        ASSERT_TRUE(before.resources.count({"10", "NAMED", 1033}));
        ASSERT_TRUE(before.resources.count({"MYTYPE", "3", 1033}));
        ASSERT_TRUE(before.resources.count(key(16, 1, 1033)));

        ASSERT_TRUE(setExeIcon(exe, ico).ok());
        auto after = dump(exe);
        expectSound(after, name);
        expectSizesTrack(before, after);
        // The group in language 1033 has the same number as the new one. It must stay, because
        // only an equal type, name and language together are replaced.
        Resources want = before.resources;
        for (std::uint16_t i = 0; i < 3; ++i) want[key(3, i + 1, 0)] = {hex(imageData(ico, i)), 0};
        want[key(14, 1, 0)] = {hex(expectedGroup(ico)), 0};
        EXPECT_EQ(after.resources, want);

        // Everything outside the resources is untouched: the other sections'
        // bytes, and the symbol table of the unstripped build.
        std::map<std::string, std::string> sectionsBefore, sectionsAfter;
        for (const auto& s : before.all.at("sections").as_array())
            sectionsBefore[std::string(s.at("name").as_string()) + "@" +
                           std::to_string(s.at("va").as_int64())] =
                std::string(s.at("sha256").as_string());
        for (const auto& s : after.all.at("sections").as_array())
            sectionsAfter[std::string(s.at("name").as_string()) + "@" +
                          std::to_string(s.at("va").as_int64())] =
                std::string(s.at("sha256").as_string());
        // The address is part of the key, so a section that moved is not found under its old one.
        // The resource section is skipped because its content is meant to change.
        for (const auto& [n, sha] : sectionsBefore)
            if (n.rfind(".rsrc@", 0) != 0) {
                // A section that vanished gives an empty string here, which fails against the
                // recorded hash.
                EXPECT_EQ(sectionsAfter[n], sha) << n;
            }
        EXPECT_EQ(after.all.at("symbolTable"), before.all.at("symbolTable"));
        auto symbols = [](const fs::path& p) {
            return run("x86_64-w64-mingw32-nm " + quote(p) + " 2>/dev/null").out;
        };
        // nm walks the symbols themselves, while the comparison above covers only what the dump
        // reports about the table.
        EXPECT_EQ(symbols(exe), symbols(samples() / name));
    }
}

TEST_F(ExeIcon, StampingTwiceLeavesOneGroupAndTheSameFile) {
    struct Case {
        // The sides are the icon's image sizes. Together with the executable they decide whether
        // the new resources fit into the old section.
        const char* exe;
        std::vector<std::uint32_t> sides;
        bool samePlace;  // the resources stay at their address in memory
    } cases[] = {
        {"plain.exe", {32}, false},           // no resources yet: a new last section
        {"debug.exe", {256, 64, 16}, false},  // too big for the section in the middle
        {"own.exe", {16}, true},              // fits the old place in memory
        {"owndebug.exe", {256, 128}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        const std::string ico = makeIco(c.sides);
        fs::path exe = copy(c.exe);
        auto original = dump(exe);
        ASSERT_TRUE(setExeIcon(exe, ico).ok());
        // Compared as a whole after the second stamp, so stamping again may not add another
        // section or more padding.
        const std::string once = readFile(exe);
        auto first = dump(exe);
        const auto& sections = first.all.at("sections").as_array();
        if (c.samePlace) {
            EXPECT_EQ(first.all.at("resourceRva"), original.all.at("resourceRva"));
        } else {
            // When the resources move, they go into a section behind all others, and the data
            // directory must point to it.
            EXPECT_EQ(first.all.at("resourceRva"), sections.back().at("va"));
            EXPECT_EQ(sections.back().at("name"), ".rsrc");
        }
        ASSERT_TRUE(setExeIcon(exe, ico).ok());
        auto second = dump(exe);
        // Checking the first dump is enough, because the second file is required to have the same
        // bytes.
        expectSound(first, c.exe);
        expectSizesTrack(original, first);
        EXPECT_EQ(second.resources, first.resources);
        EXPECT_EQ(readFile(exe), once) << "the second stamp changed the file";
        // Counts language 0 only, since own.exe also carries a group in language 1033.
        int groups = 0;
        for (const auto& [k, v] : second.resources)
            if (std::get<0>(k) == "14" && std::get<2>(k) == 0) ++groups;
        EXPECT_EQ(groups, 1);
        struct stat st {};
        ASSERT_EQ(::stat(exe.c_str(), &st), 0);
        // If the stamped file is written anew, the executable's mode has to be carried over to it.
        EXPECT_EQ(st.st_mode & 0777, 0755u) << "permissions of the executable kept";
    }
}

TEST_F(ExeIcon, AnotherIconReplacesTheFirst) {
    fs::path exe = copy("debug.exe");
    // Uses images 1 to 3. The single-image icon that follows overwrites only number 1 and the
    // group.
    ASSERT_TRUE(setExeIcon(exe, makeIco({64, 32, 16})).ok());
    const std::string small = makeIco({24});
    ASSERT_TRUE(setExeIcon(exe, small).ok());
    auto d = dump(exe);
    expectSound(d, "debug.exe");
    EXPECT_EQ(d.resources.at(key(3, 1, 0)).data, hex(imageData(small, 0)));
    // The new group lists one image, so the two that stay are no longer referred to by it.
    EXPECT_EQ(d.resources.at(key(14, 1, 0)).data, hex(expectedGroup(small)));
    // Images 2 and 3 of the earlier icon stay, as the system's own update leaves them.
    EXPECT_TRUE(d.resources.count(key(3, 2, 0)));
    EXPECT_TRUE(d.resources.count(key(3, 3, 0)));
}

TEST_F(ExeIcon, FailuresLeaveTheFileByteIdentical) {
    std::string pastEnd = makeIco({16, 32});
    // One byte less puts the end of the last image, offset plus size, just past the end of the
    // file.
    pastEnd.pop_back();
    const std::string good = makeIco({16});

    struct Case {
        const char* name;
        std::string exe;  // built executable, or "" for a text file
        std::string ico;
        std::string error;  // "" = any system error
    } cases[] = {
        {"entry past the end of the ICO", "plain.exe", pastEnd, "Invalid icon"},
        {"not an ICO", "own.exe", makePng(16, 16, 1), "Invalid icon"},
        {"empty ICO", "plain.exe", "", "Invalid icon"},
        {"not an executable", "", good, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path exe;
        if (c.exe.empty()) {
            exe = work_.path() / "notes.exe";
            // The first two letters are right, but the text has 23 bytes and ends before offset
            // 0x3C, where the position of the PE header would be.
            writeFile(exe, "MZ but nothing after it");
        } else {
            exe = copy(c.exe);
        }
        const std::string before = readFile(exe);
        auto st = setExeIcon(exe, c.ico);
        ASSERT_FALSE(st.ok());
        // Text from the system can differ between machines, so it is not compared.
        if (!c.error.empty()) {
            EXPECT_EQ(st.error().text, c.error);
        }
        EXPECT_EQ(readFile(exe), before);
        // plain.exe is used by two cases, and copy() cannot overwrite the earlier one.
        fs::remove(exe);
    }
    EXPECT_FALSE(setExeIcon(work_.path() / "missing.exe", good).ok());
    // Failing to open a missing file must not create it.
    EXPECT_FALSE(fs::exists(work_.path() / "missing.exe"));
}

TEST_F(ExeIcon, ASignatureThatNoLongerMatchesIsRemoved) {
    // A certificate table (file offset and size in data directory 4) at the
    // end of the file, as a signing tool leaves it.
    fs::path exe = copy("debug.exe");
    std::string bytes = readFile(exe);
    // The certificate table starts at a multiple of 8, so the size is rounded up: 1001 would
    // become 1008.
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    const std::uint32_t at = std::uint32_t(bytes.size());
    std::string cert;
    // The length includes its own 8-byte header: 4 + 2 + 2 bytes and 16 of content make 24.
    put32(cert, 24);
    put16(cert, 0x0200);
    put16(cert, 2);
    cert += std::string(16, '\x42');
    bytes += cert;
    std::uint32_t pe = std::uint8_t(bytes[0x3C]) | std::uint8_t(bytes[0x3D]) << 8;
    // From the PE header: 24 bytes of signature and file header, 112 of optional header before the
    // directories, then four entries of 8. The field is at pe + 168.
    std::size_t dir4 = pe + 24 + 112 + 8 * 4;  // PE32+ data directories
    std::string field;
    put32(field, at);
    put32(field, std::uint32_t(cert.size()));
    bytes.replace(dir4, 8, field);
    writeFile(exe, bytes);
    // Proves that the patch reached the right field. Otherwise the zeros expected after stamping
    // could have been there from the start.
    ASSERT_EQ(dump(exe).all.at("certificate").as_array()[1].as_int64(), 24);

    const std::string ico = makeIco({16});
    ASSERT_TRUE(setExeIcon(exe, ico).ok());
    auto d = dump(exe);
    expectSound(d, "signed debug.exe");
    EXPECT_EQ(d.all.at("certificate"), json::array({0, 0}));
    // The content has to be cut off too, not just the reference to it.
    EXPECT_EQ(readFile(exe).find(std::string(16, '\x42')), std::string::npos);
    EXPECT_EQ(d.resources.at(key(14, 1, 0)).data, hex(expectedGroup(ico)));
}

TEST_F(ExeIcon, AResourceTableThatLoopsIsRefusedWithoutChange) {
    fs::path exe = copy("own.exe");
    // Stays -1 if no .rsrc section is found, and the ASSERT below then stops the test before
    // anything is patched.
    std::int64_t raw = -1;
    const Dump layout = dump(exe);
    for (const auto& sec : layout.all.at("sections").as_array())
        if (sec.at("name") == ".rsrc") raw = sec.at("raw").as_int64();
    ASSERT_GE(raw, 0);
    // The root's first entry now points back at the root itself.
    std::string bytes = readFile(exe);
    // Past the 16-byte directory header and the entry's 4-byte name lies its offset. Little-endian
    // 0x80000000 has the top bit set, which means a subdirectory, at offset 0, the root. The
    // explicit length keeps the zero bytes in the string.
    bytes.replace(std::size_t(raw) + 16 + 4, 4, std::string("\0\0\0\x80", 4));
    writeFile(exe, bytes);
    auto st = setExeIcon(exe, makeIco({16}));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(readFile(exe), bytes);
}

TEST_F(ExeIcon, NoRoomForASectionHeaderFailsWithoutChange) {
    // Fill the free space after the section table, where a new section's
    // header would have to go.
    fs::path exe = copy("plain.exe");
    std::string bytes = readFile(exe);
    std::uint32_t pe = std::uint8_t(bytes[0x3C]) | std::uint8_t(bytes[0x3D]) << 8;
    std::uint16_t count = std::uint8_t(bytes[pe + 6]) | std::uint8_t(bytes[pe + 7]) << 8;
    std::uint16_t optional = std::uint8_t(bytes[pe + 20]) | std::uint8_t(bytes[pe + 21]) << 8;
    // Each section header has 40 bytes. With pe = 128, an optional header of 240 and 3 sections,
    // the table ends at 128 + 24 + 240 + 120 = 512.
    std::size_t tableEnd = pe + 24 + optional + 40 * std::size_t(count);
    // Exactly one header's worth of non-zero bytes marks the room as taken. The file keeps its
    // length, so no offset shifts.
    bytes.replace(tableEnd, 40, std::string(40, '\x5a'));
    writeFile(exe, bytes);
    auto st = setExeIcon(exe, makeIco({16}));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(readFile(exe), bytes);
    // No temporary file is left beside it.
    int files = 0;
    // Adds 1 for each regular file; the executable itself is the one expected.
    for (const auto& e : fs::directory_iterator(work_.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// The first data entry of the resource tree (type, name, language: first
// of each), as a file offset.
std::size_t firstDataEntry(const std::string& b, const pe::Image& img) {
    const auto& dir = img.directories[pe::kResourceDirectory];
    const pe::Section* s = img.sectionAt(dir.rva);
    // Turns the directory's memory address into a file offset. Offsets inside the resource tree
    // count from this base.
    std::size_t base = s->pointerToRawData + (dir.rva - s->virtualAddress);
    std::uint32_t at = 0;
    // Skips the 16-byte header and the first entry's name at each of the three levels. The mask
    // removes the subdirectory bit, and after the last level the offset leads to the data entry.
    for (int level = 0; level < 3; ++level) at = pe::rd32(b, base + at + 16 + 4) & 0x7FFFFFFF;
    return base + at;
}

// Compares only as many characters as the given name has, so this is a prefix match and the first
// hit wins. Throws when there is none, since a reference cannot be empty.
const pe::Section& sectionNamed(const pe::Image& img, std::string_view name) {
    for (const auto& s : img.sections)
        if (std::string_view(s.name, name.size()) == name) return s;
    throw std::runtime_error("no section " + std::string(name));
}

// Crafted headers from real MinGW executables: the writer refuses what it
// cannot stamp safely, reads what is sound, and never reads outside the file.
TEST_F(ExeIcon, CraftedHeadersAreRefusedOrStampedSafely) {
    struct Case {
        const char* name;
        const char* exe;
        // Receives the image as parsed before any change, so the offsets used for patching are
        // those of the intact file.
        std::function<void(std::string&, const pe::Image&)> craft;
        bool stamps;  // else refused with an error
        // Optional, and called only for output that was written and parsed again.
        std::function<void(const pe::Image&)> check;
    };
    // The patches go into section headers, where +8 is the size in memory, +12 the address, +16
    // the size in the file and +20 the position in the file.
    const Case cases[] = {
        {"headers end before the new section header would",
         "plain.exe",
         [](std::string& b, const pe::Image& img) {
             // With no file data claimed by any section, the file can be cut right behind the
             // table and still parse. Just 8 of the 40 bytes for another header remain.
             for (const auto& s : img.sections) pe::wr32(b, s.headerOffset + 16, 0);
             b.resize(img.sectionTableOffset + 40 * img.sections.size() + 8);
         },
         false,
         {}},
        {"empty resource data in a section without raw data",
         "ref.exe",
         [](std::string& b, const pe::Image& img) {
             const auto& bss = sectionNamed(img, ".bss");
             pe::wr32(b, bss.headerOffset + 16, 0);
             // This position is far beyond the end of the file, so an attempt to use it would be
             // noticed even though the length is zero.
             pe::wr32(b, bss.headerOffset + 20, 0xFFFFFF00);
             std::size_t entry = firstDataEntry(b, img);
             pe::wr32(b, entry, bss.virtualAddress);
             pe::wr32(b, entry + 4, 0);
         },
         false,
         {}},
        {"empty resource data at the very end of .rsrc",
         "ref.exe",
         [](std::string& b, const pe::Image& img) {
             const auto& rsrc = sectionNamed(img, ".rsrc");
             std::size_t entry = firstDataEntry(b, img);
             // The first address after the section. An empty range may begin there, so this one is
             // accepted.
             pe::wr32(b, entry, rsrc.virtualAddress + rsrc.virtualExtent());
             pe::wr32(b, entry + 4, 0);
         },
         true,
         {}},
        {"certificate table inside the image",
         "ref.exe",
         [](std::string& b, const pe::Image& img) {
             // The table would run from 0x200 to the end of the file and so cover section data.
             // Cutting it off would destroy the program, hence the refusal.
             pe::wr32(b, img.directoryOffset(pe::kCertificateDirectory), 0x200);
             pe::wr32(b, img.directoryOffset(pe::kCertificateDirectory) + 4,
                      std::uint32_t(b.size() - 0x200));
         },
         false,
         {}},
        {"no section with a memory extent", "plain.exe",
         [](std::string& b, const pe::Image& img) {
             // Sets the number of sections to zero; the headers themselves are blanked next.
             pe::wr16(b, img.coffOffset + 2, 0);
             b.replace(img.sectionTableOffset, 40 * img.sections.size(),
                       std::string(40 * img.sections.size(), '\0'));
         },
         true,
         [](const pe::Image& img) {
             const auto& rsrc = img.sections.back();
             // There is no earlier section to go behind, so the new one has to start after the
             // headers.
             EXPECT_GE(rsrc.virtualAddress, img.sizeOfHeaders);
             EXPECT_GT(rsrc.virtualAddress, 0u);
         }},
        {"section data among the headers",
         "ref.exe",
         [](std::string& b, const pe::Image& img) {
             pe::wr32(b, sectionNamed(img, ".data").headerOffset + 20, 0x200);
         },
         false,
         {}},
        {"another section's data sharing the bytes of .rsrc", "ref.exe",
         [](std::string& b, const pe::Image& img) {
             const auto& rsrc = sectionNamed(img, ".rsrc");
             const auto& tls = sectionNamed(img, ".tls");
             // .tls now claims the same file bytes as .rsrc, and rewriting those in place would
             // change its content as well.
             pe::wr32(b, tls.headerOffset + 16, 0x200);
             pe::wr32(b, tls.headerOffset + 20, rsrc.pointerToRawData);
         },
         true,
         [](const pe::Image& img) {
             // Not rewritten in place: the tree went to a new last section.
             int named = 0;
             // The old section stays for the one that shares its bytes, and the new one has the
             // same name.
             for (const auto& s : img.sections) named += std::string_view(s.name, 5) == ".rsrc";
             EXPECT_EQ(named, 2);
         }},
        {"sections reaching past 4 GiB in memory",
         "plain.exe",
         [](std::string& b, const pe::Image& img) {
             const auto& last = img.sections.back();
             // 0xFFFFF000 + 0x2000 is 0x100001000, which does not fit into 32 bits. A wrapped sum
             // would give 0x1000 and look like a usable address.
             pe::wr32(b, last.headerOffset + 12, 0xFFFFF000);
             pe::wr32(b, last.headerOffset + 8, 0x2000);
         },
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = readFile(samples() / c.exe);
        auto img = pe::parseImage(bytes);
        ASSERT_TRUE(img);
        c.craft(bytes, *img);
        auto crafted = pe::parseImage(bytes);
        // The crafted headers must still parse, so that the refusal comes from reading or writing
        // the resources.
        ASSERT_TRUE(crafted) << crafted.error().text;
        std::string out;
        // A refusal has to arrive as a returned error. An exception fails the case, and the
        // remaining checks are skipped for it.
        try {
            auto tree = pe::readResources(*crafted, bytes);
            if (tree) {
                // The content need not be a real icon, because this level stores whatever bytes it
                // is given. 0x409 is 1033, US English.
                pe::setResource(*tree, 3, 1, 0x409, "icon");
                auto written = pe::withResources(*crafted, bytes, *tree);
                if (written) out = *written;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw " << e.what();
            continue;
        }
        // out stays empty if either reading or writing was refused, so one comparison covers both.
        EXPECT_EQ(!out.empty(), c.stamps);
        if (out.empty()) continue;
        auto again = pe::parseImage(out);
        ASSERT_TRUE(again);
        // What was written has to be readable again by the same parser, resources included.
        EXPECT_TRUE(pe::readResources(*again, out));
        if (c.check) c.check(*again);
    }
}

}  // namespace
}  // namespace tw::setup
