// What a save asks of the disk, watched: this program replaces fsync and
// rename (each records its call, then does the real one), so the order of
// flushes and the rename can be checked, and what the file held when it was
// flushed. It shows the calls are made in the order that makes a save survive
// a power cut; it cannot show that the disk keeps its promise.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "util/write_atomic.hpp"

namespace fs = std::filesystem;

namespace {

struct Call {
    std::string what;  // "fsync" or "rename"
    fs::path path;     // what was flushed, or the rename's source
    fs::path to;       // the rename's target
    bool folder = false;
    long long size = -1;  // the flushed file's size then
};

bool watching = false;
std::vector<Call> calls;

fs::path pathOf(int fd) {
    char buf[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? fs::path(std::string(buf, std::size_t(n))) : fs::path();
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    if (watching) {
        struct stat st {};
        ::fstat(fd, &st);
        calls.push_back({"fsync", pathOf(fd), {}, S_ISDIR(st.st_mode), (long long)st.st_size});
    }
    static auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (watching) calls.push_back({"rename", from, to});
    static auto next = real<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

namespace tw {
namespace {

TEST(UtilWriteAtomicFlush, DataFlushedBeforeRenameAndFolderAfter) {
    struct Case {
        const char* name;
        std::string old;  // "" for no target yet
        std::string bytes;
        bool relative;  // the target named from the working folder
    } cases[] = {
        {"new file", "", "{\"stations\":[]}", false},
        {"replacing a file", "old library", std::string(300000, 'n'), false},
        {"empty document over a file", "old", "", false},
        {"target in the working folder", "old", "{\"here\":1}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::path folder = fs::canonical(dir.path());
        fs::path target = folder / "state.json";
        if (!c.old.empty()) test::writeFile(target, c.old);
        fs::path before = fs::current_path();
        if (c.relative) fs::current_path(folder);

        calls.clear();
        watching = true;
        Status st = writeAtomic(c.relative ? fs::path("state.json") : target, c.bytes);
        watching = false;
        if (c.relative) fs::current_path(before);
        ASSERT_TRUE(st) << st.error().text;
        EXPECT_EQ(test::readFile(target), c.bytes);

        ASSERT_EQ(calls.size(), 3u);
        const Call &data = calls[0], &move = calls[1], &entries = calls[2];
        EXPECT_EQ(data.what, "fsync");
        EXPECT_FALSE(data.folder);
        EXPECT_EQ(data.path.parent_path(), folder);
        EXPECT_EQ(data.path.filename().string().rfind(".save-", 0), 0u) << data.path;
        EXPECT_EQ(data.size, (long long)c.bytes.size()) << "flushed before all was written";
        EXPECT_EQ(move.what, "rename");
        EXPECT_EQ((folder / move.path).lexically_normal(), data.path);
        EXPECT_EQ((folder / move.to).lexically_normal(), target);
        EXPECT_EQ(entries.what, "fsync");
        EXPECT_TRUE(entries.folder);
        EXPECT_EQ(entries.path, folder);
    }
}

}  // namespace
}  // namespace tw
