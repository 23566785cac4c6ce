#pragma once
// The inside of the capture store, shared by the store's front (store.cpp)
// and the writer of each stream (stream_writer.cpp).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/new_file.hpp"
#include "player/capture/store.hpp"
#include "player/capture/track_splitter.hpp"

namespace tw::player::capture {

// The name of a capture file. The file goes when the last holder lets go,
// so a download that is still reading keeps it.
class TrackFile {
  public:
    explicit TrackFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TrackFile();
    TrackFile(const TrackFile&) = delete;
    TrackFile& operator=(const TrackFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

namespace detail {

// Files let go under a lock are released after it, so that no lock is held
// while a file is removed.
using Files = std::vector<std::shared_ptr<TrackFile>>;

struct Track {
    SavedTrack info;
    std::uint64_t order = 0;  // across all streams: the oldest goes first
    std::shared_ptr<TrackFile> file;
};

class Core;

// Writes one stream's tracks; lives on the writer thread only.
class StreamWriter : public TrackSink {
  public:
    StreamWriter(Core& core, Stream& stream);
    TrackSplitter& splitter() { return splitter_; }
    // Another stream's bytes pushed the running track out of the total.
    void lost();

    bool begin(std::string_view title, bool joinedLate) override;
    void retitle(std::string_view title) override;
    bool bytes(std::string_view data, std::optional<double> seconds) override;
    void end(bool finished) override;

  private:
    void removeRunning();

    Core& core_;
    Stream& stream_;
    platform::NewFile out_;
    int nextNumber_ = 1;
    std::chrono::steady_clock::time_point began_;
    TrackSplitter splitter_;  // last: it begins the first track at once
};

struct Stream {
    std::string id;
    std::string mediaType;
    // Under the queue lock.
    std::size_t queued = 0;
    bool stopped = false;
    std::atomic<bool> halted{false};  // stopped, read by the relay without the lock
    // Under the state lock.
    std::vector<Track> tracks;  // oldest first; a running one is last
    bool ended = false;
    std::chrono::steady_clock::time_point endedAt;
    // The writer thread's alone.
    std::unique_ptr<StreamWriter> writer;
    bool dead = false;  // capture stopped; only the end still counts
};

struct Event {
    enum class Kind { start, audio, title, stop, end };
    Kind kind;
    std::shared_ptr<Stream> stream;
    std::string data;
};

class Core {
  public:
    Core(std::filesystem::path folder, Limits limits, Clocks clocks, SpaceReading space);

    void startWriter();
    void close();
    bool closed() const { return closed_.load(std::memory_order_relaxed); }
    void drain();
    // The relay's side: never waits for the disk.
    void push(Event event);

    std::shared_ptr<Stream> add(std::string_view id, std::string_view mediaType);
    std::optional<std::vector<SavedTrack>> list(std::string_view id) const;
    Lookup find(std::string_view id, int number, TrackDownload& out) const;
    void sweep();
    std::uint64_t release(std::uint64_t bytes);

    // For the stream writers.
    const Limits& limits() const { return limits_; }
    // The name of a new capture file; the folder is made again first when
    // it was removed while the player runs.
    std::filesystem::path nextFile(std::uint64_t& order);
    // Whether n more bytes leave the disk's reserve free.
    bool roomOnDisk(std::uint64_t n) const;
    std::chrono::steady_clock::time_point now() const;
    std::chrono::system_clock::time_point wallNow() const;
    std::mutex& stateLock() const { return stateMu_; }
    void addBytes(std::uint64_t n) { total_ += n; }  // under the state lock
    void forget(const Track& t, Files& dropped);     // under the state lock
    // Makes room for n more bytes of self's running track, oldest tracks
    // first; false when that track itself had to go.
    bool makeRoom(Stream& self, std::uint64_t n);

  private:
    void run();
    void handle(Event& e);
    const Stream* live(std::string_view id) const;  // under the state lock

    const std::filesystem::path folder_;
    const Limits limits_;
    const Clocks clocks_;
    const SpaceReading space_;

    std::mutex queueMu_;
    std::condition_variable wake_, idle_;
    std::deque<Event> queue_;
    bool closing_ = false;
    bool busy_ = false;
    bool urgent_ = false;        // the writer is wanted now, not at its next round
    std::size_t recording_ = 0;  // streams started and not ended
    std::size_t queued_ = 0;     // bytes of all streams waiting for the writer
    std::thread writer_;
    std::once_flag closeOnce_;
    std::atomic<bool> closed_{false};

    mutable std::mutex stateMu_;
    std::map<std::string, std::shared_ptr<Stream>, std::less<>> streams_;
    std::atomic<std::size_t> kept_{0};  // streams_.size(), for the writer's rounds
    std::uint64_t total_ = 0;
    std::uint64_t nextOrder_ = 1;  // the writer thread's
};

}  // namespace detail
}  // namespace tw::player::capture
