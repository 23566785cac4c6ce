/*
 * Turns the splitter's events into capture files and the track entries that listings and downloads
 * read. A track goes from begin through bytes to end, or leaves early through removeRunning or
 * lost; after a false answer the splitter skips audio until the next title. Data is written before
 * the state lock is taken to update the entry. makeRoom holds all streams to one byte total and
 * may take another stream's running track, whose writer it then tells.
 */
#include "player/capture/store_core.hpp"

namespace tw::player::capture::detail {

// The splitter's constructor calls begin, so stream.dead may already be true when this one
// returns.
StreamWriter::StreamWriter(Core& core, Stream& stream)
    : core_(core), stream_(stream), splitter_(frameKindOf(stream.mediaType), *this) {}

bool StreamWriter::begin(std::string_view title, bool joinedLate) {
    std::uint64_t order = 0;
    auto path = core_.nextFile(order);
    bool taken = false;
    auto file = platform::createNew(path, taken);
    if (!file) {
        // A folder that takes no files (read-only, missing): no capture.
        stream_.dead = true;
        return false;
    }
    out_ = std::move(*file);
    began_ = core_.now();
    Track t;
    t.info.number = nextNumber_++;
    t.info.title = std::string(title);
    t.info.start = core_.wallNow();
    t.info.joinedLate = joinedLate;
    t.info.running = true;
    t.order = order;
    t.file = std::make_shared<TrackFile>(path);
    // Declared before the lock and so destroyed after it: the dropped files are let go once the
    // lock is free.
    Files dropped;
    std::lock_guard lock(core_.stateLock());
    stream_.tracks.push_back(std::move(t));
    // With the default limit of 6, beginning track 7 drops track 1 and leaves 2 to 7; numbers are
    // not reused.
    while (stream_.tracks.size() > core_.limits().tracksPerStream) {
        core_.forget(stream_.tracks.front(), dropped);
        stream_.tracks.erase(stream_.tracks.begin());
    }
    return true;
}

void StreamWriter::retitle(std::string_view title) {
    std::lock_guard lock(core_.stateLock());
    if (!stream_.tracks.empty() && stream_.tracks.back().info.running)
        stream_.tracks.back().info.title = std::string(title);
}

bool StreamWriter::bytes(std::string_view data, std::optional<double> seconds) {
    // Without followed frames, the time since begin serves as the length. An overlong track is
    // dropped without setting dead, so a later title can still start a new one.
    double length = seconds.value_or(std::chrono::duration<double>(core_.now() - began_).count());
    if (length > double(core_.limits().longestTrack.count())) {
        removeRunning();
        return false;
    }
    // makeRoom and removeRunning take the state lock themselves, so it must not be held before
    // both are past.
    if (!core_.makeRoom(stream_, data.size())) return false;
    if (!core_.roomOnDisk(data.size()) || !out_.write(data)) {
        // A disk at its reserve, or full or failing: this stream's capture
        // stops here.
        removeRunning();
        stream_.dead = true;
        return false;
    }
    std::lock_guard lock(core_.stateLock());
    Track& t = stream_.tracks.back();
    t.info.bytes += data.size();
    t.info.seconds = length;
    core_.addBytes(data.size());
    return true;
}

void StreamWriter::end(bool finished) {
    if (!finished) {
        removeRunning();
        return;
    }
    if (!out_.close()) {
        removeRunning();
        stream_.dead = true;
        return;
    }
    Files dropped;
    std::lock_guard lock(core_.stateLock());
    if (stream_.tracks.empty() || !stream_.tracks.back().info.running) return;
    Track& t = stream_.tracks.back();
    t.info.running = false;
    // A track that got no audio leaves the list; forget comes first because t refers to the
    // element that pop_back destroys.
    if (t.info.bytes == 0) {
        core_.forget(t, dropped);
        stream_.tracks.pop_back();
    }
}

void StreamWriter::lost() {
    out_ = {};
    splitter_.dropRunning();
}

void StreamWriter::removeRunning() {
    out_ = {};
    Files dropped;
    std::lock_guard lock(core_.stateLock());
    if (stream_.tracks.empty() || !stream_.tracks.back().info.running) return;
    core_.forget(stream_.tracks.back(), dropped);
    stream_.tracks.pop_back();
}

bool Core::makeRoom(Stream& self, std::uint64_t n) {
    Files dropped;
    std::vector<Stream*> cut;  // other streams whose running track went
    bool kept = true;
    {
        std::lock_guard lock(stateMu_);
        while (total_ + n > limits_.totalBytes) {
            Stream* oldest = nullptr;
            // Each front is its stream's oldest track, so comparing fronts finds the oldest of
            // all: orders 7 and 3 give 3.
            for (auto& [id, s] : streams_)
                if (!s->tracks.empty() &&
                    (!oldest || s->tracks.front().order < oldest->tracks.front().order))
                    oldest = s.get();
            if (!oldest) {
                kept = false;
                break;
            }
            Track& t = oldest->tracks.front();
            bool running = t.info.running;
            forget(t, dropped);
            oldest->tracks.erase(oldest->tracks.begin());
            if (running) cut.push_back(oldest);
            if (running && oldest == &self) {
                kept = false;
                break;
            }
        }
    }
    // Closed before the files go: an open file cannot be removed everywhere.
    for (Stream* s : cut) s->writer->lost();
    return kept;
}

}  // namespace tw::player::capture::detail
