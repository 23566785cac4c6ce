/*
 * Checks that saving a file replaces it as a whole or leaves the old content alone. Two helpers
 * look at the folder from outside: one finds leftover temporary files by their .save- prefix, the
 * other reads permission bits. The tests cover success, a failing rename, a failing write and the
 * exclusive creation of a new file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/new_file.hpp"
#include "support/temp_dir.hpp"
#include "util/write_atomic.hpp"

namespace fs = std::filesystem;
using tw::test::readFile;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

bool anySaveFile(const fs::path& dir) {
    // With an error code, a folder that cannot be opened is treated as empty instead of throwing.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(".save-", 0) == 0) return true;
    return false;
}

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    // The mask removes the file type and keeps the permission, set-id and sticky bits. A failed
    // stat returns 0, which cannot pass for 0600.
    return st.st_mode & 07777;
}

}  // namespace

TEST(DirstateWriteAtomic, CreatesAndReplacesWholeFileOwnerOnly) {
    TempDir dir;
    fs::path target = dir.path() / "state.json";
    // The length of 6 keeps the bytes after the embedded NUL.
    std::string binary("a\0b\r\n\xff", 6);

    ASSERT_TRUE(tw::writeAtomic(target, "first version"));
    EXPECT_EQ(readFile(target), "first version");
    ASSERT_TRUE(tw::writeAtomic(target, binary));
    EXPECT_EQ(readFile(target), binary);
    // An empty text must leave an empty file, with nothing of the longer content before it.
    ASSERT_TRUE(tw::writeAtomic(target, ""));
    EXPECT_EQ(readFile(target), "");

    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_FALSE(anySaveFile(dir.path()));
}

TEST(DirstateWriteAtomic, FailedSaveLeavesTargetAndNoTemporaryFile) {
    struct Case {
        const char* name;
        // Prepares the folder and returns the target path.
        fs::path (*prepare)(const fs::path& root);
    };
    const Case cases[] = {
        {"missing folder", [](const fs::path& root) { return root / "absent" / "state.json"; }},
        // Root cannot rename a file over a non-empty directory either.
        {"target is a non-empty directory",
         [](const fs::path& root) {
             writeFile(root / "state.json" / "keep", "kept");
             return root / "state.json";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path target = c.prepare(dir.path());
        EXPECT_FALSE(tw::writeAtomic(target, "{\"new\":true}"));
        EXPECT_FALSE(anySaveFile(dir.path()));
        // Holds for the second case only; there the folder and its file must have survived the
        // failed save.
        if (fs::is_directory(target)) {
            EXPECT_EQ(readFile(target / "keep"), "kept");
        }
    }
}

TEST(DirstateWriteAtomic, WriteErrorRemovesTemporaryFileAndKeepsOldTarget) {
    TempDir dir;
    fs::path target = dir.path() / "state.json";
    writeFile(target, "old");
    // A file size limit makes the write itself fail (EFBIG), even for root.
    // It runs in a child process so that the limit does not touch the tests.
    auto failingSave = [&] {
        // By default this signal kills the process when the limit is exceeded. Ignored, it lets
        // the write return an error that writeAtomic can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {};
        lim.rlim_cur = lim.rlim_max = 4;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        bool failed = !tw::writeAtomic(target, "a text longer than four bytes");
        // EXPECT_EXIT needs the child to end itself, and its status carries the result of all
        // three checks back to the parent.
        std::exit(failed && !anySaveFile(dir.path()) && readFile(target) == "old" ? 0 : 1);
    };
    EXPECT_EXIT(failingSave(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(anySaveFile(dir.path()));
}

TEST(DirstateWriteAtomic, ExclusiveCreateNeverOpensAnExistingFile) {
    TempDir dir;
    fs::path p = dir.path() / ".save-42";
    writeFile(p, "someone else's");
    bool taken = false;
    auto f = tw::platform::createNew(p, taken);
    EXPECT_FALSE(f);
    // The flag tells a name that is already in use from other failures to create the file.
    EXPECT_TRUE(taken);
    EXPECT_EQ(readFile(p), "someone else's");

    fs::path fresh = dir.path() / ".save-43";
    // The flag is still true from the call above, so finding it false afterwards shows that
    // createNew resets it.
    auto g = tw::platform::createNew(fresh, taken);
    ASSERT_TRUE(g);
    EXPECT_FALSE(taken);
    EXPECT_TRUE(g->write("xyz"));
    EXPECT_TRUE(g->close());
    EXPECT_EQ(readFile(fresh), "xyz");
    EXPECT_EQ(modeOf(fresh), 0600u);
}
