/*
 * Opens a recording for a relayed stream unless the request declines it, and copies to that
 * recording the audio the output has accepted.
 */
#include "player/capture/relay_tap.hpp"

namespace tw::player::capture {

std::unique_ptr<Recording> startRecording(Store* store, const http::Request& r, std::string_view id,
                                          std::string_view mediaType) {
    if (!store || r.query("capture") == "0") return nullptr;
    return store->record(id, mediaType);
}

Status TeeWriter::write(std::string_view data) {
    Status st = out_.write(data);
    if (st && recording_) recording_->audio(data);
    return st;
}

}  // namespace tw::player::capture
