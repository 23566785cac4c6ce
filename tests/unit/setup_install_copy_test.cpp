/*
 * Exercises the file side of an install on a real file system: copying staged files into place,
 * deleting, reading, writing and the staging folder. Each test builds its files in a temporary
 * folder, calls the copy code, then checks both the result and what was left on disk. Failures are
 * provoked for real, by folders and pipes in the way, by a running program and by a file-size
 * limit. That limit cannot be raised again by an ordinary process, so those checks run in a child
 * process. The rule behind most of the tests is that a failed copy leaves the old files whole and
 * no ".new" file behind.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <set>

#include "core/strings.hpp"
#include "setup/install/install_copy.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/wizard/wizard_child.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using tw::test::readFile;
using tw::test::writeFile;

namespace {

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type, so a plain
// 0755 comparison also proves that no special bit is set. It follows symbolic links.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(SetupInstallCopy, WritesNewAndReplacesExistingFiles) {
    tw::test::TempDir tmp;
    writeFile(tmp.path() / "stage/a", "new bytes");
    // The empty string stands for a destination "a" that does not exist yet; "old" gives "aold",
    // which is written beforehand.
    for (const char* before : {"", "old"}) {
        fs::path dest = tmp.path() / "dest" / (std::string("a") + before);
        fs::create_directories(dest.parent_path());
        // The old text has 25 bytes and the new one 9, so a copy that overwrote without shortening
        // would leave a tail behind.
        if (*before) writeFile(dest, "old bytes that are longer");
        ASSERT_TRUE(tw::setup::copyIntoPlace(tmp.path() / "stage/a", dest).ok());
        EXPECT_EQ(readFile(dest), "new bytes");
        EXPECT_EQ(modeOf(dest), 0755u);
        EXPECT_FALSE(fs::exists(dest.string() + ".new"));
    }
}

TEST(SetupInstallCopy, FolderInTheWayIsNamedNotTakenForARunningPlayer) {
    tw::test::TempDir tmp;
    writeFile(tmp.path() / "stage/tidewhistle-radio", "player");
    fs::path dest = tmp.path() / "dest/tidewhistle-radio";
    // A file inside keeps the folder from being empty, so its survival shows that nothing was
    // cleared away to make room.
    writeFile(dest / "keep", "x");
    auto st = tw::setup::copyIntoPlace(tmp.path() / "stage/tidewhistle-radio", dest);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text,
              "There is a folder at " + dest.string() + ". Move it away and try again.");
    EXPECT_FALSE(fs::exists(dest.string() + ".new"));
    EXPECT_EQ(readFile(dest / "keep"), "x");
}

TEST(SetupInstallCopy, ObstacleAnywhereStopsTheCopyBeforeAnyFileIsReplaced) {
    // A folder or a pipe where one of the files (or its ".new" file) goes:
    // nothing is replaced, and the message names what is in the way.
    struct Case {
        const char* at;
        bool folder;
        const char* says;
    };
    const Case cases[] = {
        {"hls.min.js", true, "There is a folder at %. Move it away and try again."},
        {"uninstall", true, "There is a folder at %. Move it away and try again."},
        {"hls.min.js.new", true, "There is a folder at %. Move it away and try again."},
        {"HLS-LICENSE.txt", false, "% is not a file. Move it away and try again."},
    };
    const std::vector<std::string> names = {"tidewhistle-radio", "hls.min.js", "HLS-LICENSE.txt",
                                            "uninstall"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        tw::test::TempDir tmp;
        const fs::path stage = tmp.path() / "stage", dir = tmp.path() / "dest";
        for (const auto& n : names) {
            writeFile(stage / n, "new " + n);
            writeFile(dir / n, "old " + n);
        }
        const fs::path in = dir / c.at;
        // For "hls.min.js.new" there is nothing to remove yet, and fs::remove then just returns
        // false. In the other cases it takes away the old file so that the obstacle can have its
        // name.
        fs::remove(in);
        if (c.folder)
            writeFile(in / "inside", "x");
        else
            ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
        auto st = tw::setup::copyAllIntoPlace(stage, dir, names);
        ASSERT_FALSE(st.ok());
        std::string want = c.says;
        // The path is known only once the temporary folder exists, so % holds its place in the
        // table. For the ".new" case the message has to name the ".new" path, not the final one.
        want.replace(want.find('%'), 1, in.string());
        EXPECT_EQ(st.error().text, want);
        for (const auto& n : names) {
            // The obstacle itself is skipped: reading a folder gives no text, and opening a pipe
            // that has no writer would block the test. With the ".new" obstacle no name matches,
            // so all four old files are checked.
            if (dir / n != in) {
                EXPECT_EQ(readFile(dir / n), "old " + n) << n;
            }
        }
    }
}

TEST(SetupInstallCopy, RunningProgramIsNotReplaced) {
    tw::test::TempDir tmp;
    fs::path dest = tmp.path() / "dest/tidewhistle-radio";
    fs::create_directories(dest.parent_path());
    fs::copy_file("/bin/sleep", dest);
    // Linux refuses to open a program for writing while it runs, which is the error wanted here.
    // Sleeping 30 seconds keeps it running through the checks below.
    auto running = tw::setup::ChildProcess::start(dest, {"30"}, false);
    ASSERT_TRUE(running.ok()) << running.error().text;
    std::string before = readFile(dest);

    writeFile(tmp.path() / "stage/p", "player");
    auto st = tw::setup::copyIntoPlace(tmp.path() / "stage/p", dest);
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(tw::startsWith(st.error().text, "Close TideWhistle Radio and try again. "));
    EXPECT_TRUE(tw::endsWith(st.error().text, ": Text file busy")) << st.error().text;
    EXPECT_FALSE(fs::exists(dest.string() + ".new"));
    EXPECT_EQ(readFile(dest), before);

    // Linux itself would let a running program be unlinked, so inUse has to come from a check that
    // deleteFile makes before it removes anything.
    auto del = tw::setup::deleteFile(dest);
    ASSERT_TRUE(del.has_value());
    EXPECT_EQ(del->obstacle, tw::setup::Obstacle::inUse);
    EXPECT_TRUE(fs::exists(dest));
}

// Runs in a child process: the copy with files limited to limit bytes. Ends
// with 0 when it failed at the write and left dest as it was.
void copyUnderSizeLimit(const fs::path& staged, const fs::path& dest, rlim_t limit) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with "File too large",
    // which the copy code can report and clean up after.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {};
    lim.rlim_cur = lim.rlim_max = limit;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto st = tw::setup::copyIntoPlace(staged, dest);
    // The "write " prefix matters: an error from an earlier step, such as opening a file, would
    // not prove that a half-written file is removed.
    const bool ok = !st.ok() && tw::startsWith(st.error().text, "write ") &&
                    !fs::exists(dest.string() + ".new") && readFile(dest) == "old player";
    // The death test matches its pattern against stderr, so the error text has to be printed
    // there.
    std::fprintf(stderr, "%s\n", st.ok() ? "copied" : st.error().text.c_str());
    // Leaves at once, without the exit handlers and static destructors that the child inherited
    // from the test program.
    std::_Exit(ok ? 0 : 1);
}

TEST(SetupInstallCopy, FailedWriteLeavesNoPartialNewFile) {
    // A write that runs out of room (here the file-size limit of the child
    // process the check runs in) removes the file it had begun.
    tw::test::TempDir tmp;
    const fs::path staged = tmp.path() / "stage/tidewhistle-radio";
    // 256 KiB against a limit of 64 KiB: the copy starts normally and fails a quarter of the way
    // through. Both files are written here, in the parent, where the limit does not apply.
    writeFile(staged, std::string(256 * 1024, 'p'));
    const fs::path dest = tmp.path() / "dest/tidewhistle-radio";
    writeFile(dest, "old player");
    EXPECT_EXIT(copyUnderSizeLimit(staged, dest, 64 * 1024), ::testing::ExitedWithCode(0),
                "File too large");
    EXPECT_FALSE(fs::exists(dest.string() + ".new"));
    EXPECT_EQ(readFile(dest), "old player");
}

// Runs in a child process: the install's copy step with files limited to
// limit bytes. Ends with 0 when the player was left with its uninstaller.
void installCopyUnderSizeLimit(const fs::path& stage, const fs::path& dir, rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {};
    lim.rlim_cur = lim.rlim_max = limit;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto st = tw::setup::copyAllIntoPlace(stage, dir, tw::setup::copiedFiles());
    // Only the player without its uninstaller counts as bad. Neither file, or both, is accepted
    // here; the parent makes the stricter check that no player is there.
    const bool playerAlone =
        fs::exists(dir / tw::setup::kPlayerFile) && !fs::exists(dir / tw::setup::kUninstallerFile);
    std::fprintf(stderr, "%s\n", st.ok() ? "copied" : st.error().text.c_str());
    std::_Exit(!st.ok() && !playerAlone ? 0 : 1);
}

TEST(SetupInstallCopy, CopyStoppedPartWayNeverLeavesThePlayerWithoutItsUninstaller) {
    // The uninstaller (a copy of the setup program, which carries the player)
    // is the largest file: a disk that fills up fails it last of all in the
    // order "player first", after the player was already in place.
    tw::test::TempDir tmp;
    const fs::path stage = tmp.path() / "stage", dir = tmp.path() / "dest";
    // Only the uninstaller, at 256 KiB, exceeds the 64 KiB limit; the others have 1 KiB each. So
    // the copy can fail at that file alone, wherever it comes in the order.
    for (const auto& n : tw::setup::copiedFiles())
        writeFile(stage / n,
                  std::string(n == tw::setup::kUninstallerFile ? 256 * 1024 : 1024, 'x'));
    fs::create_directories(dir);
    EXPECT_EXIT(installCopyUnderSizeLimit(stage, dir, 64 * 1024), ::testing::ExitedWithCode(0),
                "File too large");
    // The folder started empty, so a player found here would have been put in place before the
    // uninstaller failed.
    EXPECT_FALSE(fs::exists(dir / tw::setup::kPlayerFile));
}

TEST(SetupInstallCopy, BusyDestinationStopsTheCopyBeforeAnyFileIsReplaced) {
    // Only the last file is in use: none of the others may be replaced, and
    // the message names what to close.
    tw::test::TempDir tmp;
    const fs::path stage = tmp.path() / "stage", dir = tmp.path() / "dest";
    // The busy file comes last on purpose: a copy that checked each file only on reaching it would
    // already have replaced the first two.
    const std::vector<std::string> names = {"tidewhistle-radio", "hls.min.js", "uninstall"};
    for (const auto& n : names) {
        writeFile(stage / n, "new " + n);
        writeFile(dir / n, "old " + n);
    }
    fs::remove(dir / "uninstall");
    fs::copy_file("/bin/sleep", dir / "uninstall");
    {
        // The inner block ends the life of this object before the second copy below, which needs
        // the file to be free again.
        auto running = tw::setup::ChildProcess::start(dir / "uninstall", {"30"}, false);
        ASSERT_TRUE(running.ok()) << running.error().text;
        auto st = tw::setup::copyAllIntoPlace(stage, dir, names);
        ASSERT_FALSE(st.ok());
        // The program to close is named after the busy file, here the uninstaller, where the same
        // failure on the player names TideWhistle Radio.
        EXPECT_EQ(st.error().text, "Close TideWhistle Radio Uninstall and try again. open " +
                                       (dir / "uninstall").string() + ": Text file busy");
        EXPECT_EQ(readFile(dir / "tidewhistle-radio"), "old tidewhistle-radio");
        EXPECT_EQ(readFile(dir / "hls.min.js"), "old hls.min.js");
        for (const auto& n : names) EXPECT_FALSE(fs::exists(dir / (n + ".new"))) << n;
    }

    // With nothing busy, all of them are replaced.
    ASSERT_TRUE(tw::setup::copyAllIntoPlace(stage, dir, names).ok());
    for (const auto& n : names) EXPECT_EQ(readFile(dir / n), "new " + n);
}

TEST(SetupInstallCopy, DeleteFile) {
    tw::test::TempDir tmp;
    // An empty result means the file is gone, so a file that was never there counts as success.
    EXPECT_FALSE(tw::setup::deleteFile(tmp.path() / "missing").has_value());
    writeFile(tmp.path() / "f", "x");
    EXPECT_FALSE(tw::setup::deleteFile(tmp.path() / "f").has_value());
    EXPECT_FALSE(fs::exists(tmp.path() / "f"));
    writeFile(tmp.path() / "d/inside", "x");
    // A folder is refused whole, and what it holds stays.
    auto dir = tw::setup::deleteFile(tmp.path() / "d");
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(dir->obstacle, tw::setup::Obstacle::notAFile);
    EXPECT_TRUE(fs::exists(tmp.path() / "d/inside"));
}

TEST(SetupInstallCopy, WriteFailuresCarryTheSystemText) {
    tw::test::TempDir tmp;
    // Missing parent folders are not created by writeFileBytes, so the open fails, and the error
    // gives the step, the path and the system's text.
    auto st = tw::setup::writeFileBytes(tmp.path() / "no/such/dir/f", "x", fs::perms(0644));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text,
              "open " + (tmp.path() / "no/such/dir/f").string() + ": No such file or directory");
    auto rd = tw::setup::readFileBytes(tmp.path() / "missing");
    ASSERT_FALSE(rd.ok());
    EXPECT_EQ(rd.error().text,
              "open " + (tmp.path() / "missing").string() + ": No such file or directory");
}

TEST(SetupInstallCopy, StagingFolderIsPrivateUniqueAndRemoved) {
    tw::test::TempDir tmp;
    std::string oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    // Must be set before create() is called, because the staging folders are expected directly
    // under TMPDIR.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    std::set<fs::path> seen;
    {
        auto a = tw::setup::StagingFolder::create();
        auto b = tw::setup::StagingFolder::create();
        ASSERT_TRUE(a.ok() && b.ok());
        for (const auto* s : {&a.value(), &b.value()}) {
            EXPECT_EQ(s->path().parent_path(), tmp.path());
            std::string name = s->path().filename().string();
            ASSERT_TRUE(tw::startsWith(name, "TideWhistleSetup-")) << name;
            // The prefix "TideWhistleSetup-" is 17 characters long, so the rest is the part that
            // makes the name unique.
            std::string digits = name.substr(17);
            EXPECT_FALSE(digits.empty());
            EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
            EXPECT_EQ(modeOf(s->path()), 0700u);
            // The set keeps its own copies of the paths, which are still needed after both folders
            // have gone. Equal names would collapse into one entry and fail the size check.
            seen.insert(s->path());
        }
        // Puts a file in a subfolder, so that removing the staging folder has to be recursive.
        writeFile(a->path() / "sub/file", "x");
    }
    EXPECT_EQ(seen.size(), 2u);
    for (const auto& p : seen) EXPECT_FALSE(fs::exists(p));
    // An unset TMPDIR was saved as an empty string, so empty means unset it again.
    if (oldTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.c_str(), 1);
}

}  // namespace
