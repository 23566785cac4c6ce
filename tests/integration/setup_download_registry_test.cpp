// The real hls.js 1.7.3 from the configured npm registry; skipped when the
// registry cannot be reached from here.
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/config.hpp"
#include "setup/download/download_audio.hpp"
#include "support/temp_dir.hpp"

namespace tw::setup {
namespace {

namespace fs = std::filesystem;

TEST(SetupRealRegistry, Hls173VerifiesAndUnpacks) {
    const SetupConfig config = productionConfig();
    if (config.registryBase.empty()) GTEST_SKIP() << "no npm registry configured at build time";
    PackageClient probe;
    probe.connectTimeout = std::chrono::milliseconds(4000);
    probe.timeout = std::chrono::milliseconds(15000);
    auto meta = packageGet(probe, config.registryBase + std::string(kAudioMetadataPath),
                           kAudioMetadataLimit);
    if (!meta) GTEST_SKIP() << "npm registry not reachable: " << meta.error().text;

    test::TempDir dir;
    auto s = downloadAudio(config, dir.path());
    ASSERT_TRUE(s) << s.error().text;
    const std::string lib = test::readFile(dir.path() / "hls.min.js");
    EXPECT_GE(lib.size(), kAudioLibraryMinimum);
    EXPECT_NE(test::readFile(dir.path() / "HLS-LICENSE.txt").find("License"), std::string::npos);
    // The same bytes as the copy npm installed for the page tests.
    const fs::path npmCopy = fs::path(TW_SOURCE_DIR) / "node_modules/hls.js/dist/hls.min.js";
    if (fs::exists(npmCopy)) {
        EXPECT_EQ(lib, test::readFile(npmCopy));
    }
}

}  // namespace
}  // namespace tw::setup
