// Unpacking the verified hls.js tarball: zlib inflates, libarchive reads the
// tar, and only the two wanted files are ever held in memory.
#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>

#include "setup/download/download_audio.hpp"

namespace tw::setup {

namespace fs = std::filesystem;

namespace {

// A gzip stream (concatenated members included) over bytes in memory that
// ends after `cap` decompressed bytes.
class GzipReader {
  public:
    // The compressed bytes are only viewed, so they must outlive the reader.
    GzipReader(std::string_view in, std::size_t cap) : in_(in), cap_(cap) {}
    ~GzipReader() {
        // inflateEnd may run only after a successful inflateInit2, which open_ records.
        if (open_) inflateEnd(&z_);
    }
    // zlib's internal state points back at its z_stream, so a copied reader would not work and
    // would free that state twice.
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    // Checks the first member's header, as opening a gzip reader does.
    tw::Status open() {
        if (in_.size() < 10 || static_cast<unsigned char>(in_[0]) != 0x1f ||
            static_cast<unsigned char>(in_[1]) != 0x8b || in_[2] != 8)
            return Error{"gzip: invalid header"};
        // Adding 16 to the window bits makes zlib expect the gzip wrapper, so it also checks each
        // member's checksum and length.
        if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) return Error{"gzip: cannot initialise"};
        open_ = true;
        // zlib declares next_in without const, but inflate only reads from it. The whole input is
        // handed over at once, so its length has to fit zlib's unsigned int.
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in_.data()));
        z_.avail_in = static_cast<uInt>(in_.size());
        return {};
    }

    // Next decompressed chunk; empty at the end (or at the cap).
    Result<std::string_view> next() {
        if (done_ || produced_ >= cap_) return std::string_view{};
        // The last chunk is cut to what the cap leaves: with 10 bytes left, want is 10 and the
        // following call returns an empty chunk. To the caller the cap looks like the end of the
        // stream, not like an error.
        const std::size_t want = std::min(buf_.size(), cap_ - produced_);
        z_.next_out = reinterpret_cast<Bytef*>(buf_.data());
        z_.avail_out = static_cast<uInt>(want);
        // Goes on until at least one byte has come out, because an empty chunk would tell
        // libarchive that the data is over. A single inflate call may produce nothing, as for a
        // member without content.
        while (z_.avail_out == want) {
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                if (z_.avail_in == 0) {
                    done_ = true;
                    break;
                }
                // Another member follows; it must be gzip as well.
                if (z_.avail_in < 2 || z_.next_in[0] != 0x1f || z_.next_in[1] != 0x8b)
                    return Error{"gzip: invalid header"};
                // The reset leaves the input position alone, so decoding goes on right after the
                // finished member, in this call or the next.
                inflateReset(&z_);
                continue;
            }
            // All input was supplied at the start, so no progress with none left means the stream
            // was cut off before its end.
            if (rc == Z_BUF_ERROR && z_.avail_in == 0) return Error{"unexpected EOF"};
            if (rc != Z_OK)
                return Error{std::string("gzip: ") + (z_.msg ? z_.msg : "invalid data")};
        }
        const std::size_t got = want - z_.avail_out;
        produced_ += got;
        // The view points into buf_ and holds only until the following call overwrites it.
        return std::string_view(buf_.data(), got);
    }

    const std::string& error() const { return error_; }
    void setError(std::string e) { error_ = std::move(e); }

  private:
    std::string_view in_;
    std::size_t cap_;
    // Zeroed, so the allocator hooks are null and zlib uses its own.
    z_stream z_{};
    bool open_ = false;
    bool done_ = false;
    std::size_t produced_ = 0;
    std::array<char, 64 * 1024> buf_{};
    std::string error_;
};

// Feeds libarchive from the GzipReader: -1 reports a failure, 0 the end, and a positive count the
// bytes at *out. Nothing is copied; libarchive is done with a block when it asks for the next,
// which fits the lifetime of buf_.
la_ssize_t readCallback(struct archive* a, void* user, const void** out) {
    auto* gz = static_cast<GzipReader*>(user);
    auto chunk = gz->next();
    if (!chunk) {
        gz->setError(chunk.error().text);
        archive_set_error(a, EIO, "%s", chunk.error().text.c_str());
        return -1;
    }
    *out = chunk->data();
    return static_cast<la_ssize_t>(chunk->size());
}

struct ArchiveDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

// The reader's error: the decompressor's own text when it failed first.
Error archiveError(struct archive* a, const GzipReader& gz) {
    if (!gz.error().empty()) return Error{gz.error()};
    const char* e = archive_error_string(a);
    return Error{e ? e : "tar: read error"};
}

tw::Status writeFile(const fs::path& path, std::string_view bytes) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            return Error{"open " + path.string() + ": " + std::generic_category().message(errno)};
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Flushing here brings a late write error, such as a full disk, to light; the destructor
        // would hide it.
        if (!out.flush())
            return Error{"write " + path.string() + ": " + std::generic_category().message(errno)};
    }
    std::error_code ec;
    // Mode 0644, set explicitly so that on POSIX systems the umask does not decide who can read
    // the file.
    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    ec);
    if (ec) return Error{"chmod " + path.string() + ": " + ec.message()};
    return {};
}

// One entry to extract: its exact name in the tar, the file name it gets in the target folder and
// the fewest bytes it may have. Because output names come from this table, no path from the
// archive is used for writing.
struct Wanted {
    const char* entry;
    const char* file;
    std::size_t minimum;
};
const Wanted kWanted[] = {
    {"package/LICENSE", "HLS-LICENSE.txt", 0},
    {"package/dist/hls.min.js", "hls.min.js", kAudioLibraryMinimum},
};

}  // namespace

// Walks the tar once, front to back, and writes each wanted entry as soon as it has been read and
// checked. A later failure therefore leaves earlier files in dir, so its content counts as
// complete only when the returned status is good.
tw::Status unpackAudio(std::string_view tarball, const fs::path& dir) {
    // Declared before the archive, which keeps a pointer to it, so that it is destroyed after it.
    GzipReader gz(tarball, kAudioUnpackedLimit);
    if (auto s = gz.open(); !s) return s;

    std::unique_ptr<struct archive, ArchiveDeleter> a(archive_read_new());
    if (!a) return Error{"tar: cannot create a reader"};
    archive_read_support_format_tar(a.get());
    // Lets an archive with no bytes open as one without entries; it then fails the count at the
    // end.
    archive_read_support_format_empty(a.get());
    if (archive_read_open(a.get(), &gz, nullptr, readCallback, nullptr) != ARCHIVE_OK)
        return archiveError(a.get(), gz);

    int written = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        // libarchive's codes grow more negative with severity, so a mere warning passes and a
        // failed or fatal result stops the run.
        if (rc < ARCHIVE_WARN) return archiveError(a.get(), gz);

        const char* name = archive_entry_pathname(entry);
        const Wanted* wanted = nullptr;
        for (const auto& w : kWanted)
            if (name && std::string_view(name) == w.entry) wanted = &w;
        if (!wanted) {
            // Skipping still decompresses the entry's data, so unwanted entries use up the
            // unpacked limit too.
            if (archive_read_data_skip(a.get()) < ARCHIVE_WARN) return archiveError(a.get(), gz);
            continue;
        }

        // Only a plain regular file: no link, no sparse map, a sane size.
        const la_int64_t size = archive_entry_size(entry);
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) ||
            archive_entry_symlink(entry) || archive_entry_sparse_count(entry) > 0 ||
            !archive_entry_size_is_set(entry) || size < 1 || size > la_int64_t(kAudioEntryLimit))
            return Error{"Invalid audio package entry"};

        // The size is known to be 1 to kAudioEntryLimit by now, so a header cannot ask for more
        // memory than that. An empty licence has already been refused, although its minimum is 0.
        std::string content(static_cast<std::size_t>(size), '\0');
        std::size_t have = 0;
        // One read may return less than was asked for. Zero means the entry's data ended early,
        // and content is then cut to what arrived.
        while (have < content.size()) {
            const la_ssize_t n =
                archive_read_data(a.get(), content.data() + have, content.size() - have);
            if (n < 0) return archiveError(a.get(), gz);
            if (n == 0) break;
            have += static_cast<std::size_t>(n);
        }
        content.resize(have);
        if (content.size() < wanted->minimum) return Error{"Incomplete audio library"};
        if (auto s = writeFile(dir / wanted->file, content); !s) return s;
        ++written;
    }
    if (written != 2) return Error{"Audio package is incomplete"};
    return {};
}

}  // namespace tw::setup
