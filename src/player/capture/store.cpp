/*
 * Captures relayed streams into track files, with a single writer thread between the relay and the
 * disk. A Recording turns audio, titles and its own end into events; Core::push queues them under
 * queueMu_, and Core::run takes them in batches to handle, which drives the stream's splitter. The
 * table of streams and tracks has its own lock, stateMu_, so listing, lookup and release do not
 * wait for the queue. The writer has to be started after the Core is built, and close joins it
 * before it drops the streams and clears the folder.
 */
#include "player/capture/store.hpp"

#include <algorithm>

#include "platform/folders.hpp"
#include "player/capture/store_core.hpp"
#include "player/now_playing.hpp"

namespace tw::player::capture {

namespace {

// Everything inside the folder goes; the folder stays.
void clearFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // Paths are gathered first because deleting entries during the walk leaves it unspecified
    // whether the iterator still sees them.
    std::vector<std::filesystem::path> entries;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    for (const auto& p : entries) std::filesystem::remove_all(p, ec);
}

}  // namespace

// The file lives as long as someone shares this object: a download that holds it can go on reading
// after the store has forgotten the track, until close clears the folder.
TrackFile::~TrackFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

std::filesystem::path TrackDownload::path() const {
    return file ? file->path() : std::filesystem::path();
}

namespace detail {

Core::Core(std::filesystem::path folder, Limits limits, Clocks clocks, SpaceReading space)
    : folder_(std::move(folder)),
      limits_(limits),
      clocks_(std::move(clocks)),
      space_(std::move(space)) {
    // A folder that cannot be made or cleared only means that nothing gets
    // captured: every file creation in it fails quietly later.
    (void)platform::makeOwnerOnlyFolder(folder_);
    // No stream refers to files left by an earlier run, so they go before the writer starts.
    clearFolder(folder_);
}

void Core::startWriter() {
    writer_ = std::thread([this] { run(); });
}

// This clock decides when ended streams expire; run paces its sweeps by the real steady clock
// instead.
std::chrono::steady_clock::time_point Core::now() const {
    return clocks_.steady ? clocks_.steady() : std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point Core::wallNow() const {
    return clocks_.wall ? clocks_.wall() : std::chrono::system_clock::now();
}

std::filesystem::path Core::nextFile(std::uint64_t& order) {
    // As the cache folders: a folder deleted while running comes back (a
    // folder that cannot be made shows as a file that cannot be created).
    (void)platform::makeOwnerOnlyFolder(folder_);
    order = nextOrder_++;
    return folder_ / (std::to_string(order) + ".track");
}

bool Core::roomOnDisk(std::uint64_t n) const {
    std::optional<DiskSpace> disk;
    if (space_) {
        disk = space_(folder_);
    } else {
        std::error_code ec;
        auto info = std::filesystem::space(folder_, ec);
        if (!ec) disk = DiskSpace{info.capacity, info.available};
    }
    // An unreadable disk is left to its own errors: a failed write stops
    // capture as well.
    if (!disk) return true;
    // The smaller reserve wins. With limits of 1000 bytes and 5 percent on a 10000-byte disk it is
    // 500, so 600 available bytes leave room for 100. Dividing the capacity first keeps the
    // product from overflowing.
    std::uint64_t reserve = std::min<std::uint64_t>(
        limits_.diskReserveBytes, disk->capacity / 100 * limits_.diskReservePercent);
    // The first test keeps the unsigned subtraction from wrapping when less than the reserve is
    // available.
    return disk->available >= reserve && disk->available - reserve >= n;
}

// While a stream records, the writer comes round every 20 ms and takes
// everything queued at once; a queue a quarter full calls it at once. Waking
// it for every piece of audio would cost the relay more than the copy.
constexpr auto kRound = std::chrono::milliseconds(20);
constexpr auto kSweepEvery = std::chrono::seconds(1);

void Core::push(Event e) {
    bool wake = false;
    {
        std::lock_guard lock(queueMu_);
        // After close all events are dropped here, so a Recording may outlive its Store and still
        // send its end.
        if (closing_) return;
        Stream& s = *e.stream;
        switch (e.kind) {
            case Event::Kind::audio:
            case Event::Kind::title:
                if (s.stopped) return;
                if (s.queued + e.data.size() > limits_.queueBytes ||
                    queued_ + e.data.size() > limits_.queueTotalBytes) {
                    // The writer is behind: this stream's capture ends here.
                    s.stopped = true;
                    // stopped is checked here under the lock; halted is the atomic that
                    // Recording::audio reads without one, to skip the copy.
                    s.halted = true;
                    // The stop event carries no data and queues behind the audio already accepted,
                    // so the writer handles that audio before it cuts the stream off.
                    queue_.push_back(Event{Event::Kind::stop, e.stream, {}});
                    return;
                }
                s.queued += e.data.size();
                queued_ += e.data.size();
                // With a stream limit of 1000 bytes, the piece that takes its queue past 250 wakes
                // the writer early.
                wake = s.queued > limits_.queueBytes / 4 || queued_ > limits_.queueTotalBytes / 4;
                break;
            case Event::Kind::start:
                // This count decides how long run sleeps, so each start needs its matching end.
                ++recording_;
                wake = true;
                break;
            case Event::Kind::end:
                --recording_;
                wake = true;
                break;
            case Event::Kind::stop:
                break;
        }
        queue_.push_back(std::move(e));
        // If urgent_ is already set, a wake-up is on its way and another would be wasted; run
        // clears the flag when it takes the batch.
        if (!wake || urgent_) return;
        urgent_ = true;
    }
    wake_.notify_one();
}

void Core::run() {
    auto lastSweep = std::chrono::steady_clock::now();
    std::unique_lock lock(queueMu_);
    for (;;) {
        auto wanted = [this] { return closing_ || urgent_; };
        if (!wanted()) {
            // The wait depends on the work left: short rounds while a stream records, a second
            // while streams are merely kept, otherwise until an event or close.
            if (recording_ > 0)
                wake_.wait_for(lock, kRound, wanted);
            else if (kept_ > 0)
                wake_.wait_for(lock, kSweepEvery, wanted);  // ended streams age out
            else
                wake_.wait(lock, wanted);
        }
        // Closing abandons what is queued; close has emptied the queue itself.
        if (closing_) return;
        urgent_ = false;
        std::deque<Event> batch;
        // Swapping takes the whole queue at once, so the relay can keep pushing while this thread
        // writes files without the lock.
        batch.swap(queue_);
        // An empty queue does not yet mean finished work; drain looks at busy_ as well.
        busy_ = true;
        lock.unlock();
        for (auto& e : batch) handle(e);
        if (std::chrono::steady_clock::now() - lastSweep >= kSweepEvery) {
            sweep();
            lastSweep = std::chrono::steady_clock::now();
        }
        lock.lock();
        // Counted until written, so the bound covers what is held in memory.
        for (const auto& e : batch) {
            // These sizes must equal what push added, so handle has to leave e.data at its length
            // or the counters drift.
            e.stream->queued -= e.data.size();
            queued_ -= e.data.size();
        }
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

// Runs on the writer thread without queueMu_ held. A stream's start comes first, because add
// queues it before anyone receives the stream, so s.writer exists for the events that follow.
void Core::handle(Event& e) {
    Stream& s = *e.stream;
    switch (e.kind) {
        case Event::Kind::start:
            s.writer = std::make_unique<StreamWriter>(*this, s);
            break;
        case Event::Kind::audio:
            if (!s.dead) s.writer->splitter().audio(e.data);
            break;
        case Event::Kind::title:
            if (!s.dead) s.writer->splitter().title(e.data);
            break;
        case Event::Kind::stop:
            if (!s.dead) s.writer->splitter().cutOff();
            s.dead = true;
            break;
        case Event::Kind::end: {
            // An end may follow an earlier stop; dead keeps the splitter from being cut off twice.
            if (!s.dead) s.writer->splitter().cutOff();
            s.dead = true;
            // The stream writer goes before ended is set: from then on add may replace the stream
            // and sweep may drop it.
            s.writer.reset();
            std::lock_guard lock(stateMu_);
            s.ended = true;
            s.endedAt = now();
            break;
        }
    }
    // A stream whose capture died needs no more copies from the relay.
    if (s.dead) s.halted = true;
}

void Core::drain() {
    std::unique_lock lock(queueMu_);
    urgent_ = true;
    wake_.notify_one();
    // Events pushed in the meantime are waited for too. Closing also ends the wait, since the
    // writer then no longer empties anything.
    idle_.wait(lock, [this] { return closing_ || (queue_.empty() && !busy_); });
}

void Core::close() {
    // Both an explicit close and the Store's destructor come here; a second caller waits for the
    // first to finish and then does nothing.
    std::call_once(closeOnce_, [this] {
        closed_ = true;
        {
            std::lock_guard lock(queueMu_);
            closing_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        idle_.notify_all();
        // The writer uses the stream writers without a lock, so it has to be gone before they are
        // destroyed below.
        if (writer_.joinable()) writer_.join();
        // With the writer gone its open files can be closed from here.
        std::map<std::string, std::shared_ptr<Stream>, std::less<>> all;
        {
            std::lock_guard lock(stateMu_);
            // Taken out under the lock and torn down after it, so lookups do not wait for file
            // removal.
            all.swap(streams_);
            kept_ = 0;
            total_ = 0;
        }
        for (auto& [id, s] : all) {
            // Clearing the map is not enough, because a surviving Recording still shares its
            // stream. The writer goes before the tracks so that files are closed before they are
            // removed.
            s->writer.reset();
            s->tracks.clear();
        }
        all.clear();
        clearFolder(folder_);
    });
}

// Registers a stream under its id. An ended stream with that id is replaced along with its tracks;
// one still recording makes the call return nullptr, so two recordings cannot share an id.
std::shared_ptr<Stream> Core::add(std::string_view id, std::string_view mediaType) {
    auto s = std::make_shared<Stream>();
    s->id = std::string(id);
    s->mediaType = std::string(mediaType);
    // Declared outside the locked block, so the files of a replaced stream are deleted after
    // stateMu_ is released.
    Files dropped;
    std::shared_ptr<Stream> old;
    {
        std::lock_guard lock(queueMu_);
        if (closing_) return nullptr;
    }
    {
        std::lock_guard lock(stateMu_);
        auto it = streams_.find(id);
        if (it != streams_.end()) {
            if (!it->second->ended) return nullptr;
            for (const auto& t : it->second->tracks) forget(t, dropped);
            old = std::move(it->second);
            streams_.erase(it);
        }
        streams_.emplace(s->id, s);
        kept_ = streams_.size();
    }
    push(Event{Event::Kind::start, s, {}});
    return s;
}

// Call with stateMu_ held. It adjusts the byte total and passes on the file reference; taking the
// track out of its stream is left to the caller.
void Core::forget(const Track& t, Files& dropped) {
    total_ -= t.info.bytes;
    dropped.push_back(t.file);
}

// Call with stateMu_ held; the pointer is good only while the lock is.
const Stream* Core::live(std::string_view id) const {
    auto it = streams_.find(id);
    if (it == streams_.end()) return nullptr;
    const Stream& s = *it->second;
    // Past its time a stream is gone, even before the next sweep.
    if (s.ended && now() - s.endedAt > limits_.keepAfterEnd) return nullptr;
    return &s;
}

std::optional<std::vector<SavedTrack>> Core::list(std::string_view id) const {
    // Holding the file references keeps the files from being deleted between the copy and the
    // check on disk.
    std::vector<std::pair<SavedTrack, std::shared_ptr<TrackFile>>> held;
    {
        std::lock_guard lock(stateMu_);
        const Stream* s = live(id);
        // An unknown or expired stream gives nullopt, while a known one without tracks gives an
        // empty list.
        if (!s) return std::nullopt;
        for (const auto& t : s->tracks) held.emplace_back(t.info, t.file);
    }
    // A track whose file went (its folder deleted while running) cannot be
    // downloaded, so it is not offered. Looked at without the lock.
    std::vector<SavedTrack> out;
    for (auto& [info, file] : held) {
        std::error_code ec;
        if (std::filesystem::exists(file->path(), ec)) out.push_back(std::move(info));
    }
    return out;
}

Lookup Core::find(std::string_view id, int number, TrackDownload& out) const {
    std::lock_guard lock(stateMu_);
    const Stream* s = live(id);
    if (!s) return Lookup::unknown;
    for (const auto& t : s->tracks) {
        if (t.info.number != number) continue;
        // A running track is still being written, so it is reported but not handed out; out is
        // filled only for a finished one.
        if (t.info.running) return Lookup::running;
        out.track = t.info;
        out.mediaType = s->mediaType;
        out.file = t.file;
        return Lookup::found;
    }
    return Lookup::unknown;
}

// Drops finished tracks, oldest first across the streams, until enough bytes are freed or none can
// go. Asked for 100 with tracks of 60 and then 80 bytes, it drops both and returns 140; the result
// can also fall short of the request.
std::uint64_t Core::release(std::uint64_t bytes) {
    // Declared before the lock, hence destroyed after it: the files are deleted with stateMu_
    // already free.
    Files dropped;
    std::uint64_t freed = 0;
    std::lock_guard lock(stateMu_);
    while (freed < bytes) {
        Stream* oldest = nullptr;
        // Looking at the front alone suffices while tracks stand in rising order; a stream whose
        // front is still running has nothing to give.
        for (auto& [id, s] : streams_)
            if (!s->tracks.empty() && !s->tracks.front().info.running &&
                (!oldest || s->tracks.front().order < oldest->tracks.front().order))
                oldest = s.get();
        if (!oldest) break;
        freed += oldest->tracks.front().info.bytes;
        forget(oldest->tracks.front(), dropped);
        oldest->tracks.erase(oldest->tracks.begin());
    }
    return freed;
}

void Core::sweep() {
    Files dropped;
    std::vector<std::shared_ptr<Stream>> gone;
    std::lock_guard lock(stateMu_);
    auto t = now();
    for (auto it = streams_.begin(); it != streams_.end();) {
        const Stream& s = *it->second;
        if (s.ended && t - s.endedAt > limits_.keepAfterEnd) {
            for (const auto& track : s.tracks) forget(track, dropped);
            // Moving the pointer out keeps the stream, and the reference s, alive past the erase
            // and until the lock is released.
            gone.push_back(std::move(it->second));
            it = streams_.erase(it);
        } else {
            ++it;
        }
    }
    kept_ = streams_.size();
}

}  // namespace detail

Recording::Recording(std::shared_ptr<detail::Core> core, std::shared_ptr<detail::Stream> stream)
    : core_(std::move(core)), stream_(std::move(stream)) {}

Recording::~Recording() {
    // Marks the end of the stream's life as a recording; its time to expire runs from when the
    // writer handles this event.
    core_->push(detail::Event{detail::Event::Kind::end, stream_, {}});
}

void Recording::audio(std::string_view bytes) {
    // Once capture has stopped the relay does not even copy.
    if (bytes.empty() || stream_->halted.load(std::memory_order_relaxed) || core_->closed()) return;
    core_->push(detail::Event{detail::Event::Kind::audio, stream_, std::string(bytes)});
}

void Recording::title(const std::string& title) {
    // Titles skip the checks that audio makes, so an empty title is passed on as well.
    core_->push(detail::Event{detail::Event::Kind::title, stream_, title});
}

Store::Store(std::filesystem::path folder, Limits limits, Clocks clocks, SpaceReading space)
    : core_(std::make_shared<detail::Core>(std::move(folder), limits, std::move(clocks),
                                           std::move(space))) {
    // Started once the Core is complete, since the thread uses its members at once. The thread
    // holds a plain pointer to it, so the destructor's close must join the thread before the Store
    // lets go.
    core_->startWriter();
}

Store::~Store() {
    close();
}

std::unique_ptr<Recording> Store::record(std::string_view id, std::string_view mediaType) {
    if (!validTrackId(id)) return nullptr;
    auto stream = core_->add(id, mediaType);
    // Nothing is recorded when the id is still being recorded or the store is closing.
    if (!stream) return nullptr;
    return std::unique_ptr<Recording>(new Recording(core_, std::move(stream)));
}

std::optional<std::vector<SavedTrack>> Store::list(std::string_view id) const {
    return core_->list(id);
}

Lookup Store::find(std::string_view id, int number, TrackDownload& out) const {
    return core_->find(id, number, out);
}

std::uint64_t Store::release(std::uint64_t bytes) {
    return core_->release(bytes);
}

void Store::sweep() {
    core_->sweep();
}

void Store::drain() {
    core_->drain();
}

void Store::close() {
    core_->close();
}

}  // namespace tw::player::capture
