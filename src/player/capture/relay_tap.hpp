#pragma once
// Where the live relay meets the capture: the audio it writes to the
// browser is handed to the stream's recording as well.
#include <memory>
#include <string_view>

#include "core/io.hpp"
#include "http/request.hpp"
#include "player/capture/store.hpp"

namespace tw::player::capture {

// A recording for the stream of this /stream request, or nullptr: no store,
// the page asked for none ("capture=0"), or the id cannot key one.
std::unique_ptr<Recording> startRecording(Store* store, const http::Request& r, std::string_view id,
                                          std::string_view mediaType);

// Writes to out first; what out took goes to the recording too.
class TeeWriter : public ByteWriter {
  public:
    TeeWriter(ByteWriter& out, Recording* recording) : out_(out), recording_(recording) {}
    Status write(std::string_view data) override;

  private:
    ByteWriter& out_;
    Recording* recording_;
};

}  // namespace tw::player::capture
