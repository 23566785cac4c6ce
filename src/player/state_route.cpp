#include "player/state_route.hpp"

#include <mutex>
#include <optional>

#include "core/io.hpp"
#include "player/capture/store.hpp"
#include "util/json_text.hpp"
#include "util/read_file.hpp"
#include "util/write_atomic.hpp"

namespace tw::player {

namespace {

// The library lock: one for the process, so that a read never overlaps a
// save and two saves never interleave. A save takes it only once its whole
// body has arrived: a slow or stalled upload holds up no one else.
std::mutex& libraryLock() {
    static std::mutex mu;
    return mu;
}

void serveDocument(http::ResponseWriter& w, const std::filesystem::path& file) {
    w.header().set("Content-Type", "application/json");
    auto bytes = [&] {
        std::lock_guard lock(libraryLock());
        return readFileBytes(file);
    }();
    // A missing or damaged document reads as an empty library.
    if (!bytes || !validJSON(*bytes)) {
        (void)w.write("{}");
        return;
    }
    (void)w.write(*bytes);
}

// Beyond the document itself, room for the file system's own blocks.
constexpr std::uint64_t kSaveSlack = 64 * 1024;

// A disk found full is given the space of the oldest captured songs, once:
// the library matters more than a song heard a while ago.
Status store(const std::filesystem::path& file, std::string_view bytes, capture::Store* captures) {
    Status st = writeAtomic(file, bytes);
    if (st || !st.error().is(ErrorKind::diskFull) || !captures) return st;
    if (captures->release(bytes.size() + kSaveSlack) == 0) return st;
    return writeAtomic(file, bytes);
}

void saveDocument(http::ResponseWriter& w, http::Request& r, const std::filesystem::path& file,
                  capture::Store* captures) {
    LimitedRead body = limited(*r.body, kStateLimit);
    if (body.error || !jsonObject(body.bytes)) {
        http::plainError(w, 400, "Invalid data");
        return;
    }
    std::lock_guard lock(libraryLock());
    // The received bytes are stored, not a re-encoding: white space, key order
    // and repeated names stay as the page sent them.
    if (!store(file, body.bytes, captures)) {
        http::plainError(w, 500, "Save failed");
        return;
    }
    w.writeHeader(204);
}

}  // namespace

http::Handler stateHandler(const Services& services) {
    std::filesystem::path file = services.dataDir / "state.json";
    return [file, captures = services.captures](http::ResponseWriter& w, http::Request& r) {
        if (r.method == "GET") {
            serveDocument(w, file);
        } else if (r.method == "POST") {
            saveDocument(w, r, file, captures);
        } else {
            w.writeHeader(405);
        }
    };
}

}  // namespace tw::player
