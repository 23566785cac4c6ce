#pragma once
#include <filesystem>

namespace tw::player {

// Whether the stored library asks to resume the last station at start: its
// "resume" key is true. A missing, unreadable or damaged document reads as no.
bool resumeAtStart(const std::filesystem::path& stateFile);

}  // namespace tw::player
