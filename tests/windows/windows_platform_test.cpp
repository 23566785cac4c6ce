// The Windows platform layer on the real system calls (run under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/strings.hpp"
#include "platform/browser.hpp"
#include "platform/crypto.hpp"
#include "platform/folders.hpp"
#include "platform/paths.hpp"
#include "platform/random.hpp"
#include "support/temp_dir.hpp"
#include "util/log.hpp"
#include "util/write_atomic.hpp"

namespace {

namespace fs = std::filesystem;

// Checks digests, random bytes, UTF-8 paths and environment values, user folders, browser lookup,
// file replacement and the log against the real system. Tests that write files do so in a TempDir
// of their own. Environment variables belong to the whole test process, so tests that alter real
// ones such as APPDATA or ProgramFiles save the old values and put them back. Non-ASCII text is
// spelt as bytes on the narrow side and as code points on the wide side, so the expected values do
// not depend on the conversion being tested.
TEST(WindowsPlatform, DigestsAndBase64) {
    struct Case {
        std::string in, sha256, sha512prefix, b64;
    };
    // The lengths 0, 3 and 2 cover empty input, a full base64 group without padding, and a short
    // group: "ab" gives "YWI=" with one padding sign.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "cf83e1357eefb8bd",
         ""},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "ddaf35a193617aba", "YWJj"},
        {"ab", "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603",
         "2d408a0717ec1881", "YWI="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tw::hexLower(tw::platform::sha256(c.in)), c.sha256);
        EXPECT_EQ(tw::hexLower(tw::platform::sha512(c.in)).substr(0, 16), c.sha512prefix);
        EXPECT_EQ(tw::platform::base64(c.in), c.b64);
    }
    // Long input: no line breaks in the encoding.
    std::string big(3000, 'x');
    EXPECT_EQ(tw::platform::base64(big).find_first_of("\r\n"), std::string::npos);
    // 3000 bytes are 1000 groups of three, each encoded as four characters, so 4000 with no
    // padding and no line feeds.
    EXPECT_EQ(tw::platform::base64(big).size(), 4000u);
}

TEST(WindowsPlatform, RandomBytesDiffer) {
    auto a = tw::platform::randomBytes(16), b = tw::platform::randomBytes(16);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 16u);
    // Two equal draws of 16 bytes have a chance of 1 in 2^128, so equality means the source
    // repeats itself.
    EXPECT_NE(*a, *b);
}

TEST(WindowsPlatform, NarrowTextIsUtf8InPaths) {
    tw::test::TempDir tmp;
    // Holds two-byte (U+00E9, U+0436) and three-byte (U+2019) UTF-8 sequences. Read in an ANSI
    // code page, each byte would become a character of its own and the wide name would differ.
    const std::string name = "caf\xc3\xa9 \xe2\x80\x99s \xd0\xb6.txt";
    fs::path p = tmp.path() / name;
    EXPECT_EQ(p.filename().wstring(), L"caf\u00e9 \u2019s \u0436.txt");
    EXPECT_EQ(p.filename().string(), name);
    tw::test::writeFile(p, "x");
    // The system sees the same name.
    EXPECT_NE(
        ::GetFileAttributesW((tmp.path().wstring() + L"\\caf\u00e9 \u2019s \u0436.txt").c_str()),
        INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsPlatform, CharactersBeyondTheBasicPlaneInPaths) {
    // U+1F3B5 is a surrogate pair in UTF-16; narrow text carries it as four
    // bytes, both ways.
    tw::test::TempDir tmp;
    const std::string name = "a \xf0\x9f\x8e\xb5 b.txt";
    fs::path p = tmp.path() / name;
    EXPECT_EQ(p.filename().wstring(), L"a \U0001F3B5 b.txt");
    EXPECT_EQ(p.filename().string(), name);
    tw::test::writeFile(p, "x");
    EXPECT_NE(::GetFileAttributesW((tmp.path().wstring() + L"\\a \U0001F3B5 b.txt").c_str()),
              INVALID_FILE_ATTRIBUTES);
    // Two in a row, and one at the very end.
    EXPECT_EQ(fs::path("\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb6").wstring(), L"\U0001F3B5\U0001F3B6");
    // Broken sequences are still refused.
    for (const char* bad :
         {"\xf0\x9f\x8e", "\xf0\x9f\x8e x", "\xf5\x80\x80\x80", "\xf0\x8f\xbf\xbf"})
        EXPECT_THROW((void)fs::path(std::string(bad)), fs::filesystem_error) << bad;
}

TEST(WindowsPlatform, EnvironmentInUtf8) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TW_TEST_VALUE", L"C:\\Users\\Jos\u00e9"));
    EXPECT_EQ(tw::platform::env("TW_TEST_VALUE"), "C:\\Users\\Jos\xc3\xa9");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TW_TEST_VALUE", L""));
    // A variable set to nothing must stay distinct from an absent one. GetEnvironmentVariableW
    // returns 0 for both, so the length alone cannot tell them apart.
    EXPECT_EQ(tw::platform::env("TW_TEST_VALUE"), "");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TW_TEST_VALUE", nullptr));
    EXPECT_EQ(tw::platform::env("TW_TEST_VALUE"), std::nullopt);
}

TEST(WindowsPlatform, FoldersOfTheUserAndTheProgram) {
    auto exe = tw::platform::executablePath();
    ASSERT_TRUE(exe);
    // Ties the test to the file name of its own program; a test binary built under another name
    // fails here.
    EXPECT_EQ(exe->filename(), "unit_tests.exe");
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_EQ(tw::platform::localAppData(), tw::platform::env("LOCALAPPDATA").value_or(""));
    auto config = tw::platform::userConfigDir();
    ASSERT_TRUE(config);
    EXPECT_TRUE(fs::is_directory(*config));
    // Without the variable the known folder still answers.
    auto saved = tw::platform::env("APPDATA");
    ::SetEnvironmentVariableW(L"APPDATA", nullptr);
    auto known = tw::platform::userConfigDir();
    // Put back before the assertions below, because a failing ASSERT_TRUE leaves the test at once
    // and later tests would run without APPDATA.
    if (saved) ::SetEnvironmentVariableW(L"APPDATA", fs::path(*saved).wstring().c_str());
    ASSERT_TRUE(known);
    // Compares the folders themselves, so a different spelling of the same path still passes.
    EXPECT_TRUE(fs::equivalent(*known, *config));
}

TEST(WindowsPlatform, NestedFoldersAndExistingOnes) {
    tw::test::TempDir tmp;
    auto deep = tmp.path() / "a" / "b\xc3\xa9" / "c";
    EXPECT_TRUE(tw::platform::makeOwnerOnlyFolder(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    // A second call on a folder that exists must succeed, so callers need not check first.
    EXPECT_TRUE(tw::platform::makeOwnerOnlyFolder(deep));
    tw::test::writeFile(tmp.path() / "file", "x");
    // "file" is a plain file, so no folder can be made below it and the call must report failure.
    EXPECT_FALSE(tw::platform::makeOwnerOnlyFolder(tmp.path() / "file" / "sub"));
}

TEST(WindowsPlatform, BrowserCandidatesInOrder) {
    tw::test::TempDir tmp;
    auto saved = [](const wchar_t* n) {
        wchar_t buf[32768];
        // 32768 characters is the most a variable can hold, so the value is not cut short. A
        // result of 0 is taken as unset.
        DWORD k = ::GetEnvironmentVariableW(n, buf, 32768);
        return k ? std::optional<std::wstring>(std::wstring(buf, k)) : std::nullopt;
    };
    const wchar_t* vars[] = {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"};
    std::optional<std::wstring> old[3];
    for (int i = 0; i < 3; ++i) {
        old[i] = saved(vars[i]);
        fs::create_directories(tmp.path() / std::to_string(i));
        ::SetEnvironmentVariableW(vars[i], (tmp.path() / std::to_string(i)).wstring().c_str());
    }
    const char* rel[] = {"Microsoft\\Edge\\Application\\msedge.exe",
                         "Google\\Chrome\\Application\\chrome.exe"};
    // The three variables now point at empty folders, so a browser really installed on the machine
    // must not be found.
    EXPECT_FALSE(tw::platform::findBrowser());
    // Last candidate first, then ever earlier ones take over.
    for (int k = 5; k >= 0; --k) {
        // k / 2 picks the folder and k % 2 the browser: k = 5 is Chrome under LOCALAPPDATA, k = 4
        // Edge in the same place, k = 0 Edge under ProgramFiles(x86). Files from earlier rounds
        // stay, so each new one must win over all the later candidates.
        auto p = tmp.path() / std::to_string(k / 2) / rel[k % 2];
        tw::test::writeFile(p, "");
        auto found = tw::platform::findBrowser();
        ASSERT_TRUE(found) << k;
        EXPECT_TRUE(fs::equivalent(*found, p)) << k;
    }
    // A null value deletes the variable, which restores one that was not set before.
    for (int i = 0; i < 3; ++i)
        ::SetEnvironmentVariableW(vars[i], old[i] ? old[i]->c_str() : nullptr);
    EXPECT_TRUE(tw::platform::browserPlatformArgs().empty());
}

TEST(WindowsPlatform, WholeFileReplacementOverAnExistingFile) {
    tw::test::TempDir tmp;
    auto target = tmp.path() / "state.json";
    ASSERT_TRUE(tw::writeAtomic(target, "first"));
    ASSERT_TRUE(tw::writeAtomic(target, "second, longer"));
    EXPECT_EQ(tw::test::readFile(target), "second, longer");
    // Only the target is left: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(WindowsPlatform, LogAppendsLines) {
    tw::test::TempDir tmp;
    auto file = tmp.path() / "radio.log";
    tw::test::writeFile(file, "old\n");
    ASSERT_TRUE(tw::log::openFile(file));
    tw::log::line("first");
    tw::log::line("second");
    // Closed before the file is read and before tmp removes its folder; Windows normally refuses
    // to delete a file that is still open.
    tw::log::closeFile();
    std::string text = tw::test::readFile(file);
    ASSERT_EQ(text.substr(0, 4), "old\n");
    // The space before and the line feed after each word show that the message stands alone at the
    // end of its line.
    auto first = text.find(" first\n"), second = text.find(" second\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // "YYYY/MM/DD HH:MM:SS " before each message.
    EXPECT_EQ(text[4 + 4], '/');
    // "old\n" takes 4 bytes and the date and time 19, so the space that begins " first\n" is at
    // index 23. The slash checked above is at 8, after the four digits of the year.
    EXPECT_EQ(first, 4u + 19u);
}

}  // namespace
