// The library's resume setting as the player reads it before opening the
// app window (it decides the autoplay argument).
#include <gtest/gtest.h>

#include <string>

#include "player/browser.hpp"
#include "player/resume_setting.hpp"
#include "support/temp_dir.hpp"

namespace tw::player {
namespace {

TEST(ResumeSetting, OnlyATrueResumeKeyOfAnObjectCounts) {
    test::TempDir t;
    const struct {
        const char* doc;
        bool resume;
    } cases[] = {
        {R"({"resume":true})", true},
        {R"( {"favorites":[{"name":"x"}],"history":[],"resume" : true, "theme":"light"} )", true},
        {R"({"resume":false})", false},
        {R"({"resume":"true"})", false},
        {R"({"resume":1})", false},
        {R"({"resume":null})", false},
        {R"({"other":{"resume":true}})", false},
        {R"([{"resume":true}])", false},
        {R"({"resume":true)", false},  // damaged: the page reads it as an empty library too
        {"true", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto file = t.path() / "state.json";
        test::writeFile(file, c.doc);
        EXPECT_EQ(resumeAtStart(file), c.resume) << c.doc;
    }
    EXPECT_FALSE(resumeAtStart(t.path() / "missing.json"));
}

TEST(ResumeSetting, TheAutoplayArgumentIsASixthOneOnlyWhenResuming) {
    auto plain = browserArgs("http://127.0.0.1:1/t/", "/data", false);
    auto resuming = browserArgs("http://127.0.0.1:1/t/", "/data", true);
    ASSERT_EQ(plain.size(), 5u);
    ASSERT_EQ(resuming.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(resuming.begin(), resuming.begin() + 5), plain);
    EXPECT_EQ(resuming.back(), "--autoplay-policy=no-user-gesture-required");
}

}  // namespace
}  // namespace tw::player
