#pragma once
// Recent tracks of the live streams the relay plays, kept on disk so that a
// listener can save a song after hearing it. The relay hands over audio and
// titles through a Recording, which never waits on the disk: the bytes go
// through a bounded queue to one writer thread, and when the queue is full
// or the disk fails, capture of that stream simply stops.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::player::capture {

struct Limits {
    std::size_t tracksPerStream = 6;  // the running track and the last 5
    std::uint64_t totalBytes = std::uint64_t(256) << 20;
    std::chrono::seconds longestTrack{30 * 60};  // talk without titles is not kept
    std::chrono::seconds keepAfterEnd{10 * 60};
    std::size_t queueBytes = std::size_t(4) << 20;        // per stream, waiting for the writer
    std::size_t queueTotalBytes = std::size_t(16) << 20;  // all streams together
    // Free disk space capture leaves to everything else (library saves
    // above all): the smaller of these bytes and this share of the disk.
    std::uint64_t diskReserveBytes = std::uint64_t(64) << 20;
    unsigned diskReservePercent = 5;
};

// Stand-ins for the clocks in tests.
struct Clocks {
    std::function<std::chrono::steady_clock::time_point()> steady;
    std::function<std::chrono::system_clock::time_point()> wall;
};

// The disk under the capture folder, as std::filesystem::space reads it.
struct DiskSpace {
    std::uint64_t capacity = 0;
    std::uint64_t available = 0;  // to this process
};
// Reads the disk of a folder; nullopt when it cannot be read. A stand-in
// for tests; empty means the real reading.
using SpaceReading = std::function<std::optional<DiskSpace>(const std::filesystem::path&)>;

struct SavedTrack {
    int number = 0;  // 1, 2, ... within its stream
    std::string title;
    std::chrono::system_clock::time_point start;
    double seconds = 0;
    std::uint64_t bytes = 0;
    bool joinedLate = false;  // it was running when the stream started
    bool running = false;     // still being captured
};

class TrackFile;

// One held track, ready to be read: the file stays while this is kept.
struct TrackDownload {
    SavedTrack track;
    std::string mediaType;
    std::shared_ptr<const TrackFile> file;
    std::filesystem::path path() const;
};

enum class Lookup { found, unknown, running };

namespace detail {
class Core;
struct Stream;
}  // namespace detail

// The relay's side of one stream's capture; its end is the stream's end.
class Recording {
  public:
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Audio bytes as relayed, metadata removed; copied, never blocks on disk.
    void audio(std::string_view bytes);
    // A title from the stream's metadata.
    void title(const std::string& title);

  private:
    friend class Store;
    Recording(std::shared_ptr<detail::Core> core, std::shared_ptr<detail::Stream> stream);
    std::shared_ptr<detail::Core> core_;
    std::shared_ptr<detail::Stream> stream_;
};

class Store {
  public:
    // Makes the folder (owner-only) and removes what a killed run left there.
    explicit Store(std::filesystem::path folder, Limits limits = {}, Clocks clocks = {},
                   SpaceReading space = {});
    ~Store();  // close()
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Starts capturing a stream under its connection id; nullptr when the id
    // is not valid, a stream of that id is still running, or the store is closed.
    std::unique_ptr<Recording> record(std::string_view id, std::string_view mediaType);
    // The stream's tracks whose files are there, oldest first; nullopt for
    // an unknown stream.
    std::optional<std::vector<SavedTrack>> list(std::string_view id) const;
    // One finished track for reading.
    Lookup find(std::string_view id, int number, TrackDownload& out) const;

    // Lets go of finished tracks, the oldest of all streams first, until their
    // bytes come to at least the given count or none is left (for a save
    // that found the disk full); the bytes let go. A file still being
    // downloaded goes when its download ends.
    std::uint64_t release(std::uint64_t bytes);

    // Removes the streams that ended more than keepAfterEnd ago; the writer
    // also does this by itself every second.
    void sweep();
    // Waits until the writer has handled everything handed over so far.
    void drain();
    // Stops capturing and removes every capture file.
    void close();

  private:
    std::shared_ptr<detail::Core> core_;
};

}  // namespace tw::player::capture
