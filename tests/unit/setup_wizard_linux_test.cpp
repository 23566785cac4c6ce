/*
 * Checks two helpers of the Linux wizard: escaping text for zenity's markup and picking a path for
 * an error file.
 */
#include <gtest/gtest.h>

#include <regex>

#include "setup/wizard/wizard_linux.hpp"

namespace {

TEST(SetupInstallWizardLinux, MarkupEscapes) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain text.", "plain text."},
        {"/home/a&b/<x>", "/home/a&amp;b/&lt;x&gt;"},
        {"back\\slash \\n", "back\\\\slash \\\\n"},
        {"it's \"q\"", "it's \"q\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tw::setup::zenityMarkup(in), out) << in;
}

TEST(SetupInstallWizardLinux, ErrorFileNamesAreFreshGuids) {
    auto a = tw::setup::newErrorFilePath();
    auto b = tw::setup::newErrorFilePath();
    EXPECT_NE(a, b);
    std::error_code ec;
    EXPECT_EQ(a.parent_path(), std::filesystem::temp_directory_path(ec));
    for (const auto& p : {a, b}) {
        // 12 + 1 + 3 + 1 + 15 makes the 32 digits of a version 4 UUID without hyphens; the fixed 4
        // is its version, [89ab] its variant.
        EXPECT_TRUE(std::regex_match(
            p.filename().string(),
            std::regex("TWSetup-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}\\.txt")))
            << p;
    }
}

}  // namespace
