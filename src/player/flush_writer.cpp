/*
 * Relays each chunk at once, returning the write's status, not the flush's.
 */
#include "player/flush_writer.hpp"

namespace tw::player {

Status flushWriter::write(std::string_view data) {
    Status st = w.write(data);
    (void)w.flush();
    return st;
}

}  // namespace tw::player
