#pragma once
// A fake ICY station for the capture tests: real audio encoded by ffmpeg at
// test time, sent with icy-metaint and a new title every 4 s of audio, and
// the frame positions of that audio as ffprobe sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "platform/process.hpp"
#include "support/icy.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace tw::test {

struct StationAudio {
    std::string bytes;
    std::string contentType;
    std::vector<std::size_t> frames;  // where each frame starts
    double frameSeconds = 0;
};

inline std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// codec "mp3" (MPEG-1 layer III) or "aac" (ADTS), 128 kbit/s stereo at
// 44.1 kHz; empty bytes when ffmpeg or ffprobe is missing.
inline StationAudio encodeAudio(const std::filesystem::path& dir, const std::string& codec,
                                int seconds) {
    StationAudio a;
    auto ffmpeg = platform::findOnPath("ffmpeg"), ffprobe = platform::findOnPath("ffprobe");
    if (!ffmpeg || !ffprobe) return a;
    auto file = dir / ("station." + codec);
    std::vector<std::string> args = {
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=440:duration=" + std::to_string(seconds) + ":sample_rate=44100",
        "-ac",
        "2",
        "-b:a",
        "128k"};
    if (codec == "mp3") {
        for (const char* s :
             {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3"})
            args.push_back(s);
        a.contentType = "audio/mpeg";
        a.frameSeconds = 1152 / 44100.0;
    } else {
        for (const char* s : {"-c:a", "aac", "-f", "adts"}) args.push_back(s);
        a.contentType = "audio/aac";
        a.frameSeconds = 1024 / 44100.0;
    }
    args.push_back(file.string());
    auto made = platform::runAndWait(*ffmpeg, args);
    if (!made || made->exitCode != 0) return a;
    auto probe = platform::runAndWait(
        *ffprobe, {"-v", "error", "-show_entries", "packet=pos", "-of", "csv=p=0", file.string()});
    if (!probe || probe->exitCode != 0) return a;
    for (const auto& line : outputLines(probe->output)) a.frames.push_back(std::stoul(line));
    a.bytes = readFile(file);
    return a;
}

// Seconds of audio that ffprobe reads in a file, by its packets.
inline double probeSeconds(const std::filesystem::path& file) {
    auto ffprobe = platform::findOnPath("ffprobe");
    if (!ffprobe) return -1;
    auto probe = platform::runAndWait(
        *ffprobe,
        {"-v", "error", "-show_entries", "packet=duration_time", "-of", "csv=p=0", file.string()});
    if (!probe || probe->exitCode != 0) return -1;
    double total = 0;
    for (const auto& line : outputLines(probe->output)) total += std::stod(line);
    return total;
}

// What the station sends: the audio cut into runs of metaint bytes, each run
// followed by a metadata block. The first block names the song already
// playing; a new title comes at the first block after each 4 s of audio
// (64,000 bytes at 128 kbit/s), and the blocks between repeat the title or
// are empty. The station stops 2 s after the last change.
struct IcyPlan {
    std::string wire;
    std::string audio;                 // the audio bytes alone
    std::vector<std::size_t> changes;  // audio positions of the title changes
};

inline IcyPlan icyPlan(const std::string& audio, std::size_t metaint,
                       const std::vector<std::string>& titles) {
    const std::size_t every = 64000;
    IcyPlan plan;
    std::size_t pos = 0, title = 0;
    for (int block = 1; pos + metaint <= audio.size(); ++block) {
        plan.wire.append(audio, pos, metaint);
        plan.audio.append(audio, pos, metaint);
        pos += metaint;
        bool change = title + 1 < titles.size() && pos >= every * (title + 1);
        if (change) {
            ++title;
            plan.changes.push_back(pos);
        }
        if (block == 1 || change || block % 2 == 0)
            plan.wire += metaBlock("StreamTitle='" + titles[title] + "';StreamUrl='';");
        else
            plan.wire += '\0';
        if (title + 1 == titles.size() && pos >= plan.changes.back() + 32000) break;
    }
    return plan;
}

// Serves the plan to every listener; with hold, keeps the connection open
// after the last byte until release() (or 30 s).
class IcyStation {
  public:
    IcyStation(IcyPlan plan, std::string contentType, std::size_t metaint, bool hold)
        : plan_(std::move(plan)),
          header_("HTTP/1.0 200 OK\r\nContent-Type: " + contentType +
                  "\r\nicy-metaint: " + std::to_string(metaint) + "\r\n\r\n"),
          hold_(hold),
          server_([this](Conn& c) {
              c.readHeader();
              if (!c.write(header_ + plan_.wire) || !hold_) return;
              std::unique_lock l(mu_);
              cv_.wait_for(l, std::chrono::seconds(30), [this] { return released_; });
          }) {}
    ~IcyStation() { release(); }
    void release() {
        std::lock_guard l(mu_);
        released_ = true;
        cv_.notify_all();
    }
    std::string url() const { return server_.base() + "/live"; }
    const IcyPlan& plan() const { return plan_; }

  private:
    IcyPlan plan_;
    std::string header_;
    bool hold_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool released_ = false;
    LoopbackServer server_;
};

}  // namespace tw::test
