// Windows child processes for real: a stand-in program records the command
// line it received, so quoting, environment and output capture are checked
// against the system's own parser.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tw::platform::ProcessOptions;

// Starts fake_tool.exe, which must lie beside the test program, and compares what it received with
// what was sent. recordTo names the record file through the child's environment, the process
// functions run the child, and recordedArgs reads the arguments back from the file. Exit status
// and output come straight from runAndWait, while a detached child is known only by its record.
fs::path fakeTool() {
    return tw::platform::executableDir() / "fake_tool.exe";
}

// The arguments of the last record in file (the lines after the raw command
// line, up to "--env--").
std::vector<std::string> recordedArgs(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::vector<std::string> args;
    // Ends up one past the last "--end--". A missing file or a record still being written has no
    // such line, which leaves 0 and gives an empty list.
    std::size_t end = lines.size();
    while (end > 0 && lines[end - 1] != "--end--") --end;
    if (end == 0) return args;
    // Goes back to the raw command line of the last record: index 0 for the first record,
    // otherwise the line after the previous "--end--".
    std::size_t start = end - 1;
    while (start > 0 && lines[start - 1] != "--end--") --start;
    // For the lines raw, "x y", "--env--", "--end--", end is 4 and start 0, so only index 1 is
    // taken.
    for (std::size_t i = start + 1; i + 1 < end && lines[i] != "--env--"; ++i)
        args.push_back(lines[i]);
    return args;
}

ProcessOptions recordTo(const fs::path& file) {
    ProcessOptions o;
    o.env = {{"TW_FAKE_RECORD", file.string()}};
    return o;
}

TEST(WindowsProcess, ArgumentsArriveOneByOneUnchanged) {
    tw::test::TempDir tmp;
    auto rec = tmp.path() / "record.txt";
    const std::vector<std::string> args{"plain",
                                        "two words",
                                        "",
                                        "say \"hi\"",
                                        "C:\\my dir\\",
                                        "back\\\\\"slash",
                                        "caf\xc3\xa9 \xe2\x80\x99quote",
                                        "--window-size=1280,800"};
    auto run = tw::platform::runAndWait(fakeTool(), args, recordTo(rec));
    ASSERT_TRUE(run) << run.error().text;
    EXPECT_EQ(run->exitCode, 0);
    EXPECT_EQ(recordedArgs(rec), args);
}

TEST(WindowsProcess, ExitStatusAndCapturedOutput) {
    tw::test::TempDir tmp;
    ProcessOptions o = recordTo(tmp.path() / "r.txt");
    o.env.push_back({"TW_FAKE_EXIT", "7"});
    o.env.push_back({"TW_FAKE_OUTPUT", "hello from the child"});
    o.hidden = true;
    auto run = tw::platform::runAndWait(fakeTool(), {}, o);
    ASSERT_TRUE(run) << run.error().text;
    EXPECT_EQ(run->exitCode, 7);
    EXPECT_EQ(run->output, "hello from the child");
}

TEST(WindowsProcess, EnvironmentEntriesReplaceWithoutRegardToCase) {
    tw::test::TempDir tmp;
    ASSERT_TRUE(::SetEnvironmentVariableW(L"tw_fake_exit", L"3"));
    ProcessOptions o = recordTo(tmp.path() / "r.txt");
    // A differently cased inherited name must not shadow the new value.
    o.env.push_back({"TW_FAKE_EXIT", "5"});
    auto run = tw::platform::runAndWait(fakeTool(), {}, o);
    ::SetEnvironmentVariableW(L"tw_fake_exit", nullptr);
    ASSERT_TRUE(run) << run.error().text;
    // 3 would mean that the inherited entry won, and 0 that the child saw neither.
    EXPECT_EQ(run->exitCode, 5);
}

TEST(WindowsProcess, DetachedStartReturnsAtOnce) {
    tw::test::TempDir tmp;
    auto rec = tmp.path() / "detached.txt";
    ASSERT_TRUE(tw::platform::startDetached(fakeTool(), {"x y"}, recordTo(rec)));
    // The child runs on its own; wait for its record.
    for (int i = 0; i < 500 && recordedArgs(rec).empty(); ++i) ::Sleep(10);
    // The loop waits at most 500 times 10 ms, about five seconds. It cannot stop on a half-written
    // record, because recordedArgs stays empty until "--end--" is there.
    EXPECT_EQ(recordedArgs(rec), std::vector<std::string>{"x y"});
}

TEST(WindowsProcess, MissingProgramIsAnError) {
    auto run = tw::platform::runAndWait(fakeTool().parent_path() / "no-such.exe", {});
    EXPECT_FALSE(run);
}

TEST(WindowsProcess, PathSearchSkipsTheCurrentFolder) {
    tw::test::TempDir tmp;
    fs::create_directories(tmp.path() / "bin");
    fs::copy_file(fakeTool(), tmp.path() / "bin" / "tool.exe");
    // This copy lies in the folder that becomes the current one. PATH names that folder both as
    // "." and by an empty entry, and neither may lead to it.
    fs::copy_file(fakeTool(), tmp.path() / "here.exe");
    auto oldPath = tw::platform::env("PATH").value_or("");
    auto oldCwd = fs::current_path();
    fs::current_path(tmp.path());
    ::SetEnvironmentVariableW(L"PATH", (L".;;" + (tmp.path() / "bin").wstring()).c_str());
    auto found = tw::platform::findOnPath("tool.exe");
    // Without an extension the search has to supply ".exe" itself.
    auto foundNoExt = tw::platform::findOnPath("tool");
    auto here = tw::platform::findOnPath("here.exe");
    ::SetEnvironmentVariableW(L"PATH", fs::path(oldPath).wstring().c_str());
    // PATH and the current folder are restored before the assertions, which may leave the test
    // early. Windows also cannot remove a folder that is some process's current one, so tmp could
    // not be deleted.
    fs::current_path(oldCwd);
    ASSERT_TRUE(found);
    EXPECT_TRUE(fs::equivalent(*found, tmp.path() / "bin" / "tool.exe"));
    ASSERT_TRUE(foundNoExt);
    EXPECT_FALSE(here);
}

}  // namespace
