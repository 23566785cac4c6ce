// downloadAudio against a fake registry on loopback, with tarballs built here.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "setup/download/download_audio.hpp"
#include "setup_icon_tls_site.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace tw::setup {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// One member of a test tarball. Name and content alone make a regular file; for other types tarOf
// writes no content.
struct Entry {
    Entry(std::string n, std::string c, unsigned t = AE_IFREG, std::string l = "")
        : name(std::move(n)), content(std::move(c)), type(t), link(std::move(l)) {}
    std::string name;
    std::string content;
    unsigned type;
    std::string link;  // symlink target, or hard-link target when type is kHardLink
};

// Zero is none of libarchive's file types, so it can mark a hard link, which tar stores as a link
// name on an entry and not as a type of its own.
const unsigned kHardLink = 0;

// Write callback for libarchive: user is the output string given to archive_write_open. Returning
// n says that the whole buffer was taken; a smaller count would make libarchive offer the rest
// again.
la_ssize_t appendTo(struct archive*, void* user, const void* buf, size_t n) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
    return la_ssize_t(n);
}

// Builds an uncompressed tar in memory, with the members in the order given, which may include
// duplicates and names that should be skipped.
std::string tarOf(const std::vector<Entry>& entries) {
    std::string out;
    struct archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    // With 512-byte blocks the tar ends right after its two closing zero blocks. The default of
    // 10240 would add more padding, and the tests that cut a fixed count off the end rely on there
    // being none.
    archive_write_set_bytes_per_block(a, 512);
    archive_write_open(a, &out, nullptr, appendTo, nullptr);
    for (const auto& e : entries) {
        struct archive_entry* ae = archive_entry_new();
        archive_entry_set_pathname(ae, e.name.c_str());
        // A hard link goes in as a regular file whose link name is set below.
        archive_entry_set_filetype(ae, e.type == kHardLink ? AE_IFREG : e.type);
        archive_entry_set_perm(ae, 0644);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(ae, e.link.c_str());
        if (e.type == kHardLink) archive_entry_set_hardlink(ae, e.link.c_str());
        // The size has to agree with the data written afterwards, so everything but a regular file
        // declares 0.
        archive_entry_set_size(ae, e.type == AE_IFREG ? la_int64_t(e.content.size()) : 0);
        archive_write_header(a, ae);
        if (e.type == AE_IFREG && !e.content.empty())
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(ae);
    }
    // Closing writes the end-of-archive blocks through appendTo, so out is complete only after
    // this call.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// gzip with an optional header comment, which pads the file to an exact size.
std::string gzipOf(const std::string& data, const std::string* comment = nullptr) {
    // Zeroed fields make zlib use its own allocator.
    z_stream z{};
    // Adding 16 to the window bits asks for a gzip wrapper in place of the zlib one.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Declared outside the if because zlib keeps a pointer to it and reads it during deflate().
    gz_header head{};
    if (comment) {
        // zlib writes the comment up to its terminating zero, so a comment with a zero byte inside
        // would come out shorter than its size().
        head.comment = reinterpret_cast<Bytef*>(const_cast<char*>(comment->c_str()));
        deflateSetHeader(&z, &head);
    }
    // Room for the worst case plus the comment, so that one call with Z_FINISH can do all the
    // work; Z_STREAM_END below confirms that it did.
    std::string out(deflateBound(&z, uLong(data.size())) + (comment ? comment->size() : 0) + 64,
                    '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer down to the bytes really produced; spare zeros would count as data after the
    // gzip member.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// gzip(tar(entries)) with first an entry of junk zero bytes, built in pieces
// so that neither the junk nor its tar is ever held whole (hundreds of MiB).
std::string tgzWithJunk(std::size_t junk, const std::vector<Entry>& entries) {
    std::string out;
    struct archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_set_bytes_per_block(a, 512);
    archive_write_set_bytes_in_last_block(a, 1);  // nothing after the gzip member
    archive_write_add_filter_gzip(a);
    // The lowest level keeps hundreds of MiB quick to pack. Zeros still shrink to a small
    // fraction, so the tarball stays far below kAudioTarballLimit.
    archive_write_set_filter_option(a, "gzip", "compression-level", "1");
    archive_write_open(a, &out, nullptr, appendTo, nullptr);
    struct archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, "package/dist/junk.bin");
    archive_entry_set_filetype(ae, AE_IFREG);
    archive_entry_set_perm(ae, 0644);
    // The full size is declared up front because the tar header precedes the data; the pieces
    // written below have to add up to it.
    archive_entry_set_size(ae, la_int64_t(junk));
    archive_write_header(a, ae);
    archive_entry_free(ae);
    const std::string zeros(1 << 20, '\0');
    // Writes the same 1 MiB buffer again and again, with a shorter last piece if junk is not a
    // whole number of MiB. 190 MiB takes 190 rounds.
    for (std::size_t left = junk; left > 0;) {
        const std::size_t n = std::min(left, zeros.size());
        EXPECT_EQ(archive_write_data(a, zeros.data(), n), la_ssize_t(n));
        left -= n;
    }
    // These members are written as regular files whatever their type says, so only plain entries
    // belong here.
    for (const auto& e : entries) {
        ae = archive_entry_new();
        archive_entry_set_pathname(ae, e.name.c_str());
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_perm(ae, 0644);
        archive_entry_set_size(ae, la_int64_t(e.content.size()));
        archive_write_header(a, ae);
        archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(ae);
    }
    // The gzip filter flushes its last data on close, so a failure here would mean a cut-off
    // tarball.
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
    archive_write_free(a);
    return out;
}

// Pads data's gzip to exactly size bytes. The size must not be below that of the unpadded file, or
// the subtraction wraps around.
std::string gzipOfSize(const std::string& data, std::size_t size) {
    const std::string empty;
    // Measured with an empty comment, not with none: the comment's closing zero byte is then
    // already counted and each pad letter adds exactly one byte. A base of 1000 and a size of 1500
    // give 500 letters.
    const std::size_t base = gzipOf(data, &empty).size();
    const std::string pad(size - base, 'p');
    return gzipOf(data, &pad);
}

// Text of exactly n bytes, "var h0=1;var h1=1;" and so on, with the last statement cut where n
// falls. The running number keeps it from being one repeated pattern, and the same n gives the
// same text.
std::string library(std::size_t n) {
    std::string s;
    // The loop overshoots n by less than one statement, which the 16 spare bytes hold for the
    // sizes used here.
    s.reserve(n + 16);
    for (std::size_t i = 0; s.size() < n; ++i) s += "var h" + std::to_string(i) + "=1;";
    s.resize(n);
    return s;
}

const std::string kLicense = "Copyright (c) 2017 Dailymotion\n\nApache License 2.0\n";

// A package that passes all checks. The order matters, since tests take the library as entries[3];
// hls.js has a similar name and another length, so picking the wrong file is noticed.
std::vector<Entry> goodEntries(std::size_t libSize = 150000) {
    return {{"package/package.json", R"({"name":"hls.js","version":"1.7.3"})"},
            {"package/LICENSE", kLicense},
            {"package/dist/hls.js", library(200000)},
            {"package/dist/hls.min.js", library(libSize)}};
}

// Metadata whose integrity value fits the tarball, so a test can damage the archive and still get
// past that check. The tarball address is on a host that cannot resolve: a download that followed
// it would fail. Name and version are pasted in unescaped and so must not contain quotes or
// backslashes.
std::string metadataFor(const std::string& tarball, const std::string& name = "hls.js",
                        const std::string& version = "1.7.3") {
    return R"({"name":")" + name + R"(","version":")" + version + R"(","dist":{"integrity":")" +
           integrityOf(tarball) + R"(","tarball":"http://elsewhere.invalid/x.tgz"}})";
}

// A canned reply; headers holds complete extra header lines with their line ends.
struct Answer {
    int status = 200;
    std::string body;
    std::string headers;
};

// A registry on 127.0.0.1 answering fixed paths; "/hopN/..." redirects N
// times before reaching "...".
class FakeRegistry {
  public:
    FakeRegistry()
        : server_([this](test::Conn& c) {
              const std::string header = c.readHeader();
              // The connection closed without sending a request, so there is nothing to answer or
              // count.
              if (header.empty()) return;
              std::string target = test::requestTarget(header);
              if (target.rfind("/hop", 0) == 0) {
                  // Finds the slash after the number. For "/hop10/x" it is at 6, so the number is
                  // the 2 characters from 4 on and the rest is "/x".
                  const auto slash = target.find('/', 1);
                  const int n = std::stoi(target.substr(4, slash - 4));
                  const std::string rest = target.substr(slash);
                  // Counts down by one per redirect: "/hop2/x" leads to "/hop1/x" and that to
                  // "/x". These requests return before the counter below, so hits() sees only
                  // final paths.
                  const std::string next = n > 1 ? "/hop" + std::to_string(n - 1) + rest : rest;
                  c.write(test::httpResponse(302, "text/plain", "", "Location: " + next + "\r\n"));
                  return;
              }
              // A path that was not set gets 404, and it is counted as well.
              Answer a{404, "not found", ""};
              {
                  std::lock_guard<std::mutex> lock(mu_);
                  ++hits_[target];
                  // Copied out under the lock, so that a set() from the test cannot change the
                  // answer while it is being written.
                  if (auto it = answers_.find(target); it != answers_.end()) a = it->second;
              }
              c.write(test::httpResponse(a.status, "application/octet-stream", a.body, a.headers));
          }) {}

    // Replaces the answer for later requests, also while the server runs. The hit counts carry on.
    void set(const std::string& path, Answer a) {
        std::lock_guard<std::mutex> lock(mu_);
        answers_[path] = std::move(a);
    }
    void serve(const std::string& tarball, const std::string& metadata) {
        set(std::string(kAudioMetadataPath), {200, metadata, ""});
        set(std::string(kAudioTarballPath), {200, tarball, ""});
    }
    // Metadata is derived from the tarball, so size, archive and status tests fail for their own
    // reason and not on integrity.
    void serve(const std::string& tarball) { serve(tarball, metadataFor(tarball)); }
    int hits(std::string_view path) {
        std::lock_guard<std::mutex> lock(mu_);
        // A path never asked for gets an entry of 0 here, which is why this method is not const.
        return hits_[std::string(path)];
    }
    // The prefix goes in front of the fixed package paths, so "/hop1" sends a request through one
    // redirect first.
    SetupConfig config(const std::string& prefix = "") const {
        return SetupConfig{server_.base() + prefix, "https://tidewhistle.example/"};
    }

  private:
    // Guards answers_ and hits_, which both the handler and the test body use.
    std::mutex mu_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> hits_;
    // Last, so the maps and the mutex are ready before the first request and outlive the handler.
    test::LoopbackServer server_;
};

// Sorted because a directory is listed in no fixed order; upper case sorts before lower case, as
// in kTwoFiles.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

const std::vector<std::string> kTwoFiles{"HLS-LICENSE.txt", "hls.min.js"};

// googletest builds a new fixture for each test, so the hit counts start at zero and the directory
// starts empty.
class SetupDownload : public ::testing::Test {
  protected:
    FakeRegistry registry;
    TempDir dir;
};

TEST_F(SetupDownload, GoodPackageLeavesExactlyTheTwoFiles) {
    const auto entries = goodEntries();
    registry.serve(gzipOf(tarOf(entries)));
    ASSERT_TRUE(downloadAudio(registry.config(), dir.path()));
    EXPECT_EQ(filesIn(dir.path()), kTwoFiles);
    EXPECT_EQ(test::readFile(dir.path() / "HLS-LICENSE.txt"), kLicense);
    EXPECT_EQ(test::readFile(dir.path() / "hls.min.js"), entries[3].content);
    for (const char* f : {"HLS-LICENSE.txt", "hls.min.js"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir.path() / f).c_str(), &st), 0);
        // The mask drops the file type and leaves the permission bits.
        EXPECT_EQ(st.st_mode & 0777, 0644u) << f;
    }
    // One request per file: the package is fetched without a retry or a second look.
    EXPECT_EQ(registry.hits(kAudioMetadataPath), 1);
    EXPECT_EQ(registry.hits(kAudioTarballPath), 1);
}

TEST_F(SetupDownload, ExistingFilesAreReplaced) {
    // Longer than the 150,000 bytes of the new library, so writing over it without truncating
    // would leave a tail of old bytes.
    test::writeFile(dir.path() / "hls.min.js", std::string(400000, 'o'));
    const auto entries = goodEntries();
    registry.serve(gzipOf(tarOf(entries)));
    ASSERT_TRUE(downloadAudio(registry.config(), dir.path()));
    EXPECT_EQ(test::readFile(dir.path() / "hls.min.js"), entries[3].content);
}

TEST_F(SetupDownload, WrongIdentityFetchesNoTarball) {
    const std::string tgz = gzipOf(tarOf(goodEntries()));
    // Near misses: a later patch version, a leading v, other letter case, a trailing blank, and
    // nothing at all. The integrity value is right in all of them, so only the identity can cause
    // the refusal.
    const std::pair<std::string, std::string> identities[] = {
        {"hls.js", "1.7.4"},
        {"hls.js", "v1.7.3"},
        {"HLS.js", "1.7.3"},
        {"hls.js ", "1.7.3"},
        {"", ""},
    };
    for (const auto& [name, version] : identities) {
        SCOPED_TRACE(name + "@" + version);
        registry.serve(tgz, metadataFor(tgz, name, version));
        auto s = downloadAudio(registry.config(), dir.path());
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, "Unexpected audio package");
    }
    // Zero over all the rounds: the identity is judged before the tarball is asked for.
    EXPECT_EQ(registry.hits(kAudioTarballPath), 0);
}

TEST_F(SetupDownload, MetadataReaderErrorsAreReturned) {
    // The version is a number and not a string, so reading the metadata fails before the identity
    // is compared.
    registry.set(std::string(kAudioMetadataPath), {200, R"({"name":"hls.js","version":173})", ""});
    auto s = downloadAudio(registry.config(), dir.path());
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().text.find("json"), std::string::npos) << s.error().text;
    EXPECT_EQ(registry.hits(kAudioTarballPath), 0);
}

TEST_F(SetupDownload, SizeLimitsAcceptExactlyTheLimit) {
    const std::string tar = tarOf(goodEntries());
    // A tarball of exactly 32 MiB is accepted (its gzip comment pads it).
    const std::string exact = gzipOfSize(tar, kAudioTarballLimit);
    // Makes sure that the padding hit the limit, since otherwise the success below would prove
    // nothing.
    ASSERT_EQ(exact.size(), kAudioTarballLimit);
    // Metadata of exactly 2 MiB is accepted too (trailing blanks are valid JSON).
    std::string meta = metadataFor(exact);
    // The metadata is much shorter than the limit, so resizing only appends blanks.
    meta.resize(kAudioMetadataLimit, ' ');
    registry.serve(exact, meta);
    auto s = downloadAudio(registry.config(), dir.path());
    ASSERT_TRUE(s) << s.error().text;

    // One byte too many, served with an integrity value of its own, so size is the only thing
    // wrong.
    const std::string over = gzipOfSize(tar, kAudioTarballLimit + 1);
    registry.serve(over);
    s = downloadAudio(registry.config(), dir.path());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "Download too large");
    EXPECT_TRUE(s.error().is(ErrorKind::tooLarge));

    // Now the metadata is one byte over the limit while the tarball is again the accepted one.
    meta.push_back(' ');
    registry.serve(exact, meta);
    s = downloadAudio(registry.config(), dir.path());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "Download too large");
}

TEST_F(SetupDownload, IntegrityMustMatchExactly) {
    const std::string tgz = gzipOf(tarOf(goodEntries()));
    const std::string good = integrityOf(tgz);
    std::string otherCase = good;
    // Starts at 7, after "sha512-", and raises the first lower-case letter of the digest. Base64
    // letters differ by case, so this is another digest.
    for (std::size_t i = 7; i < otherCase.size(); ++i) {
        char& c = otherCase[i];
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
            break;
        }
    }
    ASSERT_NE(otherCase, good);
    // A changed digest, an upper-case label, the digest without its two '=' signs, a label of
    // another hash, a trailing blank, and an empty value. The comparison is of the whole string,
    // with no trimming or normalising.
    const std::string wrong[] = {otherCase,
                                 "SHA512-" + good.substr(7),
                                 good.substr(0, good.size() - 2),
                                 "sha256-" + good.substr(7),
                                 good + " ",
                                 ""};
    for (const auto& integrity : wrong) {
        SCOPED_TRACE(integrity);
        registry.serve(tgz, R"({"name":"hls.js","version":"1.7.3","dist":{"integrity":")" +
                                integrity + R"("}})");
        auto s = downloadAudio(registry.config(), dir.path());
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, "Audio package integrity check failed");
        // The directory is shared by all rounds, so this also shows that no earlier round left a
        // file behind.
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

TEST_F(SetupDownload, ArchiveRules) {
    const std::string lib = library(150000);
    const Entry licenseEntry{"package/LICENSE", kLicense};
    const Entry libEntry{"package/dist/hls.min.js", lib};
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string error;  // "" = success
    };
    // The licence needs at least one byte, the library 100,000 bytes up to 8 MiB inclusive. Both
    // must be regular files that occur once. Names match exactly: "Package/LICENSE" and
    // "./package/LICENSE" are skipped like any other entry, and skipped entries may have any type
    // or size. A repeated name is reported as an incomplete package.
    const std::vector<Case> cases = {
        {"license of size 0", {{"package/LICENSE", ""}, libEntry}, "Invalid audio package entry"},
        {"license as a symlink",
         {{"package/LICENSE", "", AE_IFLNK, "LICENSE.md"}, libEntry},
         "Invalid audio package entry"},
        {"library as a fifo",
         {licenseEntry, {"package/dist/hls.min.js", "", AE_IFIFO}},
         "Invalid audio package entry"},
        {"library as a hard link",
         {licenseEntry,
          {"package/dist/hls.js", lib},
          {"package/dist/hls.min.js", "", kHardLink, "package/dist/hls.js"}},
         "Invalid audio package entry"},
        {"library of 99,999 bytes",
         {licenseEntry, {"package/dist/hls.min.js", library(99999)}},
         "Incomplete audio library"},
        {"library of 100,000 bytes",
         {licenseEntry, {"package/dist/hls.min.js", library(100000)}},
         ""},
        {"library of 8 MiB", {licenseEntry, {"package/dist/hls.min.js", library(8 << 20)}}, ""},
        {"library of 8 MiB + 1",
         {licenseEntry, {"package/dist/hls.min.js", library((8 << 20) + 1)}},
         "Invalid audio package entry"},
        {"a licence of one byte", {{"package/LICENSE", "x"}, libEntry}, ""},
        {"other entries of any type or size are skipped",
         {{"package/", "", AE_IFDIR},
          {"package/dist/hls.light.min.js", "", AE_IFLNK, "hls.min.js"},
          {"package/README.md", ""},
          {"package/dist/hls.js", library((8 << 20) + 100)},
          {"package/fifo", "", AE_IFIFO},
          {"Package/LICENSE", ""},
          {"package/license", "", AE_IFLNK, "/etc/passwd"},
          {"./package/LICENSE", ""},
          {"package/dist/hls.min.js.map", ""},
          libEntry,
          licenseEntry},
         ""},
        {"a wanted name twice",
         {licenseEntry, libEntry, licenseEntry},
         "Audio package is incomplete"},
        {"only the licence",
         {licenseEntry, {"package/dist/hls.js", lib}},
         "Audio package is incomplete"},
        {"only the library", {libEntry}, "Audio package is incomplete"},
        {"no entries", {}, "Audio package is incomplete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory per case, since a successful one leaves its two files behind.
        TempDir out;
        // The integrity value is computed from this very archive, so only the archive rules decide
        // the outcome.
        registry.serve(gzipOf(tarOf(c.entries)));
        auto s = downloadAudio(registry.config(), out.path());
        if (c.error.empty()) {
            ASSERT_TRUE(s) << s.error().text;
            EXPECT_EQ(filesIn(out.path()), kTwoFiles);
        } else {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error().text, c.error);
        }
    }
}

TEST_F(SetupDownload, DamagedArchivesReturnTheReaderError) {
    const std::string tar = tarOf(goodEntries());
    const std::string tgz = gzipOf(tar);
    std::string flipped = tgz;
    // Inverts 64 bytes in the middle of the file, which is compressed data and not the gzip header
    // or trailer.
    for (std::size_t i = tgz.size() / 2; i < tgz.size() / 2 + 64; ++i)
        flipped[i] = char(~flipped[i]);
    std::string badTar = tar;
    badTar[100] = char(badTar[100] ^ 0x7F);  // inside the first header: checksum fails
    // Each body is served with a matching integrity value, so the damage is met only on unpacking.
    // The tar that lost 140,000 bytes ends inside the library: its 150,016 padded bytes and the
    // 1024 closing ones leave 11,040 bytes of it.
    const std::pair<const char*, std::string> cases[] = {
        {"not gzip", tar},
        {"truncated gzip", tgz.substr(0, tgz.size() / 2)},
        {"corrupt deflate data", flipped},
        {"damaged tar header", gzipOf(badTar)},
        {"truncated tar", gzipOf(tar.substr(0, tar.size() - 140000))},
        {"trailing garbage", tgz + "garbage"},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        TempDir out;
        registry.serve(body);
        auto s = downloadAudio(registry.config(), out.path());
        ASSERT_FALSE(s);
        EXPECT_FALSE(s.error().text.empty());
        // The messages that start with "Audio package" come from the download's own checks; the
        // archive reader's error must not be replaced by one of them.
        EXPECT_EQ(s.error().text.find("Audio"), std::string::npos) << s.error().text;
    }
    // Two gzip members in a row are one stream, and a stream that ends
    // cleanly after an entry needs no end-of-archive blocks.
    const std::string noEndBlocks = tar.substr(0, tar.size() - 1024);
    // Checks that the 1024 bytes cut off above really are the two zero blocks and not part of an
    // entry.
    ASSERT_EQ(tar.substr(tar.size() - 1024), std::string(1024, '\0'));
    // The first body splits the tar at a block boundary into two gzip members, so a reader that
    // stops after the first would miss the library.
    for (const std::string& body :
         {gzipOf(tar.substr(0, 4096)) + gzipOf(tar.substr(4096)), gzipOf(noEndBlocks)}) {
        TempDir out;
        registry.serve(body);
        auto s = downloadAudio(registry.config(), out.path());
        EXPECT_TRUE(s) << s.error().text;
    }
}

TEST_F(SetupDownload, TarReaderSeesAtMost200MiB) {
    const auto entries = goodEntries();
    // A skipped entry that ends well inside the cap, and one that reaches past it.
    const std::pair<std::size_t, bool> junkSizes[] = {{190u << 20, true}, {201u << 20, false}};
    // The real entries add well under 1 MiB, so the first archive stays below 200 MiB as a whole,
    // while in the second the wanted files lie beyond the limit.
    for (const auto& [junk, ok] : junkSizes) {
        SCOPED_TRACE(junk);
        TempDir out;
        registry.serve(tgzWithJunk(junk, entries));
        auto s = downloadAudio(registry.config(), out.path());
        EXPECT_EQ(s.ok(), ok) << (s ? "" : s.error().text);
        if (!ok) {
            // The junk comes first, so the limit is reached before a wanted file has been read.
            EXPECT_TRUE(fs::is_empty(out.path()));
        }
    }
}

TEST_F(SetupDownload, StatusOtherThan200IsHttpError) {
    const std::string tgz = gzipOf(tarOf(goodEntries()));
    // 201 and 204 report success and are refused all the same. The body sent along is the right
    // one, so the status alone decides.
    for (int status : {304, 500, 404, 204, 201}) {
        SCOPED_TRACE(status);
        registry.set(std::string(kAudioMetadataPath), {status, metadataFor(tgz), ""});
        auto s = downloadAudio(registry.config(), dir.path());
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, "HTTP " + std::to_string(status));

        // serve() sets both paths to 200 and so restores the metadata; the tarball's status must
        // be set after it or it would be overwritten.
        registry.serve(tgz);
        registry.set(std::string(kAudioTarballPath), {status, tgz, ""});
        s = downloadAudio(registry.config(), dir.path());
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, "HTTP " + std::to_string(status));
    }
    // A redirect without a Location is a final answer too.
    registry.set(std::string(kAudioMetadataPath), {302, "", ""});
    auto s = downloadAudio(registry.config(), dir.path());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "HTTP 302");
}

// The package over https, with a certificate the client is told to trust:
// "/hopN/..." redirects N times before reaching "...", and "/plain/..."
// redirects to "..." at the plain address given.
class TlsRegistry {
  public:
    // The handler only reads members set here, so unlike FakeRegistry no lock is needed. They are
    // declared before site_ and so are ready when it starts.
    TlsRegistry(const std::string& tarball, std::string plainBase)
        : metadata_(metadataFor(tarball)),
          tarball_(tarball),
          plainBase_(std::move(plainBase)),
          site_([this](const std::string& target) { return answer(target); }) {}
    SetupConfig config(const std::string& prefix) const {
        return SetupConfig{site_.base() + prefix, "https://tidewhistle.example/"};
    }
    // Without this CA file the client would reject the test certificate, and the redirect tests
    // would fail for the wrong reason.
    static PackageClient client() {
        PackageClient c;
        c.caFile = test::TlsSite::caFile();
        return c;
    }

  private:
    test::SiteReply answer(const std::string& target) const {
        auto moved = [](const std::string& to) {
            return test::SiteReply{302, "text/plain", "", "Location: " + to + "\r\n"};
        };
        // "/plain" has 6 characters, so the slash after it is kept: "/plain/x" becomes plainBase_
        // followed by "/x".
        if (target.rfind("/plain/", 0) == 0) return moved(plainBase_ + target.substr(6));
        if (target.rfind("/hop", 0) == 0) {
            const auto slash = target.find('/', 1);
            const int n = std::stoi(target.substr(4, slash - 4));
            const std::string rest = target.substr(slash);
            return moved(n > 1 ? "/hop" + std::to_string(n - 1) + rest : rest);
        }
        if (target == kAudioMetadataPath) return {200, "application/json", metadata_, ""};
        if (target == kAudioTarballPath) return {200, "application/octet-stream", tarball_, ""};
        return {404, "text/plain", "not found", ""};
    }

    std::string metadata_, tarball_, plainBase_;
    test::TlsSite site_;
};

TEST_F(SetupDownload, FollowsAtMostTenRedirects) {
    const std::string tgz = gzipOf(tarOf(goodEntries()));
    TlsRegistry tls(tgz, registry.config().registryBase);
    // Ten redirects lead from /hop10 through /hop1 to the file. Metadata and tarball each go
    // through all ten, so the limit holds per request and not for the whole download.
    auto s = downloadAudio(tls.config("/hop10"), dir.path(), TlsRegistry::client());
    EXPECT_TRUE(s) << s.error().text;
    s = downloadAudio(tls.config("/hop11"), dir.path(), TlsRegistry::client());
    ASSERT_FALSE(s);
    EXPECT_FALSE(s.error().text.empty());
    // A text without "HTTP" shows that the client gave up by itself and did not report the
    // eleventh 302 as a final status.
    EXPECT_EQ(s.error().text.find("HTTP"), std::string::npos) << s.error().text;
}

TEST_F(SetupDownload, ARedirectIsFollowedToHttpsOnly) {
    // Over plain http whoever is on the path would choose the integrity value
    // and so the script that the player's page runs.
    const std::string tgz = gzipOf(tarOf(goodEntries()));
    // The plain registry has the complete package, so a redirect that was followed would succeed
    // and be noticed.
    registry.serve(tgz);
    TlsRegistry tls(tgz, registry.config().registryBase);
    struct Case {
        const char* what;
        SetupConfig config;
    } cases[] = {
        {"from https to plain http", tls.config("/plain")},
        {"from plain http to plain http", registry.config("/hop1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        auto s = downloadAudio(c.config, out.path(), TlsRegistry::client());
        EXPECT_FALSE(s);
        // EXPECT_FALSE does not end the test, and a success has no error to read below.
        if (s) continue;
        EXPECT_EQ(s.error().text.find("HTTP"), std::string::npos) << s.error().text;
        EXPECT_TRUE(fs::is_empty(out.path()));
    }
    // The /hop1 request itself is not counted, so zero means that no redirect target was fetched.
    // This has to come before the direct download below, which adds hits.
    EXPECT_EQ(registry.hits(kAudioMetadataPath), 0);
    EXPECT_EQ(registry.hits(kAudioTarballPath), 0);
    // Straight from the plain registry, as the tests configure it, it is there.
    EXPECT_TRUE(downloadAudio(registry.config(), dir.path()));
}

TEST(SetupDownloadNetwork, ConnectionFailureIsTheClientError) {
    // A port that was just free: nothing listens there.
    int port = 0;
    {
        test::LoopbackServer probe([](test::Conn&) {});
        port = probe.port();
    }
    TempDir dir;
    auto s = downloadAudio(SetupConfig{"http://127.0.0.1:" + std::to_string(port), ""}, dir.path());
    ASSERT_FALSE(s);
    EXPECT_FALSE(s.error().text.empty());
    // No server answered, so the error must come from the connection and not from a status.
    EXPECT_EQ(s.error().text.find("HTTP"), std::string::npos) << s.error().text;
}

TEST(SetupDownloadNetwork, TimeLimitCoversTheWholeRequest) {
    // The registry sends a header and then stalls; a short limit stands in for 75 s.
    test::LoopbackServer stall([](test::Conn& c) {
        c.readHeader();
        // Promises 100 bytes and sends one. The header arrives in time, so a limit that covered
        // only the wait for the header would never fire.
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{");
        // Holds the connection open for up to 5 s, far longer than the client's 300 ms, so the
        // client's limit is what ends the request.
        c.peerClosed(5000);
    });
    TempDir dir;
    PackageClient client;
    client.timeout = std::chrono::milliseconds(300);
    auto s = downloadAudio(SetupConfig{stall.base(), ""}, dir.path(), client);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().text.find("timed out"), std::string::npos) << s.error().text;
}

}  // namespace
}  // namespace tw::setup
