#pragma once
// Fetches hls.js 1.7.3 from the npm registry, proves it is the package the
// registry vouches for, and unpacks the library and its licence.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "setup/config.hpp"
#include "setup/download/package_client.hpp"

namespace tw::setup {

inline constexpr std::string_view kAudioMetadataPath = "/hls.js/1.7.3";
inline constexpr std::string_view kAudioTarballPath = "/hls.js/-/hls.js-1.7.3.tgz";
inline constexpr std::size_t kAudioMetadataLimit = 2u << 20;    // 2 MiB
inline constexpr std::size_t kAudioTarballLimit = 32u << 20;    // 32 MiB
inline constexpr std::size_t kAudioUnpackedLimit = 200u << 20;  // 200 MiB seen by tar
inline constexpr std::size_t kAudioEntryLimit = 8u << 20;       // 8 MiB per wanted file
inline constexpr std::size_t kAudioLibraryMinimum = 100000;

// The three members of the version metadata that matter.
struct AudioMetadata {
    std::string name;
    std::string version;
    std::string integrity;
};
// Reads the metadata document; member names match without regard to case;
// a member of the wrong type is an error.
Result<AudioMetadata> parseAudioMetadata(std::string_view json);

// "sha512-" + Base64(SHA-512(bytes)).
std::string integrityOf(std::string_view bytes);

// Unpacks the two wanted entries of a gzip-compressed tar into dir.
tw::Status unpackAudio(std::string_view tarball, const std::filesystem::path& dir);

// Leaves "hls.min.js" and "HLS-LICENSE.txt" in dir.
tw::Status downloadAudio(const SetupConfig& config, const std::filesystem::path& dir);
tw::Status downloadAudio(const SetupConfig& config, const std::filesystem::path& dir,
                         const PackageClient& client);

}  // namespace tw::setup
