#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

// The whole file's bytes, or nullopt when it cannot be opened or read.
std::optional<std::string> readFileBytes(const std::filesystem::path& p);

}  // namespace tw
