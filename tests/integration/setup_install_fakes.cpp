#include "setup_install_fakes.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

#include "platform/crypto.hpp"

namespace fs = std::filesystem;

namespace tw::test {

EnvVar::EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied before the change, because setenv may invalidate the pointer that getenv returned.
    // Unset stays distinct from empty, so the destructor can restore either.
    if (const char* v = ::getenv(name)) old_ = v;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

EnvVar::~EnvVar() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// The order of the members matters: root_ is created before TMPDIR points into it, and the
// variables are restored before root_ is destroyed.
FakeHome::FakeHome()
    : home_(root_.path() / "home"),
      h_("HOME", (root_.path() / "home").string()),
      d_("XDG_DATA_HOME", (root_.path() / "home/.local/share").string()),
      c_("XDG_CONFIG_HOME", (root_.path() / "home/.config").string()),
      t_("TMPDIR", (root_.path() / "tmp").string()),
      l_("LOCALAPPDATA", std::nullopt),
      x_("TIDEWHISTLE_DATA", std::nullopt) {
    // The folders a desktop user already has.
    for (const auto& p : {applications(), desktop(), configHome(), tmp()})
        fs::create_directories(p);
}

namespace {

// The write callback for libarchive: it must report how many bytes it took, here the whole block.
la_ssize_t appendTo(struct archive*, void* out, const void* buf, size_t n) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
    return la_ssize_t(n);
}

void addEntry(struct archive* a, const std::string& name, const std::string& data) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    // The size has to be known before the header is written, since a tar header stores it ahead of
    // the data.
    archive_entry_set_size(e, la_int64_t(data.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
}

std::string gzip(const std::string& data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so that a single deflate call with Z_FINISH can complete the
    // stream.
    std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

// Each part depends on the one before: the files go into a tar, the tar is compressed, and the
// integrity value is the SHA-512 of the compressed bytes. A change to the tarball after that would
// no longer match the metadata.
AudioPackage makeAudioPackage() {
    AudioPackage p;
    p.library = "/*! hls.js test build */\n";
    // Each line holds the size reached so far, so no two are alike: the banner is 25 bytes long,
    // hence the first line assigns 25. The loop stops at the first size of at least 120000.
    while (p.library.size() < 120000)
        p.library += "var hlsTestFiller=" + std::to_string(p.library.size()) + ";\n";
    p.license = "Copyright (c) 2017 Dailymotion (http://www.dailymotion.com)\nApache License 2.0\n";
    std::string tar;
    struct archive* a = archive_write_new();
    archive_write_set_format_ustar(a);
    archive_write_open(a, &tar, nullptr, appendTo, nullptr);
    addEntry(a, "package/package.json", "{\"name\":\"hls.js\",\"version\":\"1.7.3\"}");
    addEntry(a, "package/LICENSE", p.license);
    addEntry(a, "package/dist/hls.min.js", p.library);
    archive_write_close(a);
    archive_write_free(a);
    p.tarball = gzip(tar);
    std::string integrity = "sha512-" + platform::base64(platform::sha512(p.tarball));
    // The tarball address uses the reserved .invalid domain, which does not resolve; the package
    // can be had only from the registry's own path.
    p.metadata = "{\"name\":\"hls.js\",\"version\":\"1.7.3\",\"dist\":{\"integrity\":\"" +
                 integrity + "\",\"tarball\":\"http://unused.invalid/x.tgz\"}}";
    return p;
}

FakeRegistry::FakeRegistry(AudioPackage pkg, std::function<void()> hold)
    : pkg_(std::move(pkg)), hold_(std::move(hold)) {
    // Started after pkg_ and hold_ are set, since the callback reads both. It serves one request
    // and returns.
    server_ = std::make_unique<LoopbackServer>([this](Conn& c) {
        for (;;) {
            std::string header = c.readHeader();
            if (header.empty()) return;
            std::string target = requestTarget(header);
            // Runs on the server's side for every target, also those that get a 404, and delays
            // the reply until it returns.
            if (hold_) hold_();
            if (target == "/hls.js/1.7.3")
                c.write(httpResponse(200, "application/json", pkg_.metadata));
            else if (target == "/hls.js/-/hls.js-1.7.3.tgz")
                c.write(httpResponse(200, "application/octet-stream", pkg_.tarball));
            else
                c.write(httpResponse(404, "text/plain", "not found\n"));
            return;
        }
    });
}

std::string unreachableBase() {
    // Bind a port and close it again: nothing listens there afterwards.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The port was left 0, so the system picked a free one; getsockname tells which.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port);
}

FakeMakerSite::FakeMakerSite() {
    server_ = std::make_unique<LoopbackServer>([this](Conn& c) {
        std::string header = c.readHeader();
        if (header.empty()) return;
        // Counted before the target is looked at, so requests answered with 404 count too.
        ++requests_;
        std::string target = requestTarget(header);
        std::string icon;
        {
            // A copy is taken under the lock, so setIcon can run during a reply and the reply
            // still uses one whole icon.
            std::lock_guard lock(mu_);
            icon = icon_;
        }
        if (target == "/")
            c.write(httpResponse(200, "text/html", "<!doctype html><title>TideWhistle</title>"));
        else if (target == "/favicon.ico" && !icon.empty())
            c.write(httpResponse(200, "image/x-icon", icon));
        else
            c.write(httpResponse(404, "text/plain", "not found\n"));
    });
}

void FakeMakerSite::setIcon(std::string ico) {
    std::lock_guard lock(mu_);
    icon_ = std::move(ico);
}

// The image is the PNG signature followed by the tag, enough to compare bytes but not a picture
// that can be decoded.
std::string makeIco(const std::string& tag) {
    std::string data = "\x89PNG\r\n\x1a\n" + tag;
    // The length is given because the literal contains zero bytes, at which a plain conversion
    // would stop.
    std::string ico("\0\0\1\0\1\0", 6);
    std::string entry(16, '\0');
    entry[0] = 16;
    entry[1] = 16;
    entry[4] = 1;
    entry[6] = 32;
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) entry[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put32(8, std::uint32_t(data.size()));
    // The image follows the 6-byte header and the one 16-byte entry, so it starts at 22.
    put32(12, 22);
    return ico + entry + data;
}

namespace {

// A single quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote
// and reopens them: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

FakeZenity::FakeZenity(bool alone)
    : bin_(root_.path() / "bin"),
      log_(root_.path() / "log"),
      path_("PATH", alone ? (root_.path() / "bin").string()
                          : (root_.path() / "bin").string() + ":" +
                                (::getenv("PATH") ? ::getenv("PATH") : "")) {
    fs::create_directories(bin_);
    fs::create_directories(log_);
    std::string d = shellQuote(log_.string());
    // Only absolute paths: PATH holds nothing but this folder.
    std::string script =
        "#!/bin/sh\n"
        "d=" +
        d +
        "\n"
        "n=$(/usr/bin/cat \"$d/count\" 2>/dev/null || echo 0)\n"
        "n=$((n + 1))\n"
        // The arguments are in place before the count shows the call.
        "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > \"$d/call-$n.tmp\"\n"
        "/usr/bin/mv \"$d/call-$n.tmp\" \"$d/call-$n\"\n"
        "echo $n > \"$d/count.tmp\"\n"
        "/usr/bin/mv \"$d/count.tmp\" \"$d/count\"\n"
        "if [ -f \"$d/close-$n\" ]; then exit 1; fi\n"
        "for a in \"$@\"; do if [ \"$a\" = --progress ]; then /usr/bin/cat > \"$d/input-$n\"; fi; "
        "done\n"
        "if [ -f \"$d/answer-$n\" ]; then\n"
        "  /usr/bin/tail -n +2 \"$d/answer-$n\"\n"
        "  exit \"$(/usr/bin/head -n 1 \"$d/answer-$n\")\"\n"
        "fi\n"
        "exit 0\n";
    addProgram("zenity", script);
}

void FakeZenity::addProgram(const std::string& name, const std::string& script) {
    writeFile(bin_ / name, script);
    ::chmod((bin_ / name).c_str(), 0755);
}

// Must be in place before the call happens. For example, answer(2, 0, "yes") writes "0" and "yes"
// on two lines; with no output only the status line is written.
void FakeZenity::answer(int call, int code, const std::string& output) {
    writeFile(log_ / ("answer-" + std::to_string(call)),
              std::to_string(code) + "\n" + output + (output.empty() ? "" : "\n"));
}

void FakeZenity::closeAtOnce(int call) {
    // The script tests only that the file exists, so it can be empty.
    writeFile(log_ / ("close-" + std::to_string(call)), "");
}

int FakeZenity::calls() const {
    std::ifstream in(log_ / "count");
    // Stays 0 when there is no count file yet, that is, before the first call.
    int n = 0;
    in >> n;
    return n;
}

// Each argument ends in a zero byte, so empty ones and ones with line breaks survive: "a", zero,
// zero gives "a" and "".
std::vector<std::string> FakeZenity::args(int call) const {
    std::string data = readFile(log_ / ("call-" + std::to_string(call)));
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < data.size()) {
        auto end = data.find('\0', start);
        out.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string FakeZenity::input(int call) const {
    std::error_code ec;
    auto p = log_ / ("input-" + std::to_string(call));
    return fs::exists(p, ec) ? readFile(p) : std::string();
}

// The first match wins. An option given with an empty value yields an empty string, not nullopt.
std::optional<std::string> option(const std::vector<std::string>& args, const std::string& name) {
    std::string prefix = "--" + name + "=";
    for (const auto& a : args)
        if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
    return std::nullopt;
}

bool hasArg(const std::vector<std::string>& args, const std::string& arg) {
    return std::find(args.begin(), args.end(), arg) != args.end();
}

std::vector<std::string> listTree(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::exists(root, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string rel = it->path().lexically_relative(root).string();
        // A link to a folder gets no slash, and the iterator does not descend into it by default.
        if (it->is_directory(ec) && !it->is_symlink(ec)) rel += "/";
        out.push_back(rel);
    }
    // Directory order is unspecified; sorting lets two listings be compared directly.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace tw::test
