// The real hls.js 1.7.3 from the configured npm registry; skipped when the
// registry cannot be reached from here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "setup/config.hpp"
#include "setup/download/download_audio.hpp"
#include "support/temp_dir.hpp"

namespace tw::setup {
namespace {

namespace fs = std::filesystem;

// The network's own failures, as the transfer reports them: the registry was
// not reached, so nothing of the package can be judged.
bool unreachable(const std::string& text) {
    for (const char* cause : {"Could not resolve host", "Resolving timed out", "Failed to connect",
                              "Connection timed out", "Request timed out"})
        if (text.find(cause) != std::string::npos) return true;
    return false;
}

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
    // The registry can still drop out of reach after the probe (a name
    // look-up that times out on a loaded machine); only what it sent is judged.
    if (!s && unreachable(s.error().text))
        GTEST_SKIP() << "npm registry not reachable during the download: " << s.error().text;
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
