#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_lock.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

TEST(PlatformFileLock, OneHolderAtATimeAndTheFileGoesWithTheLock) {
    tw::test::TempDir tmp;
    const fs::path path = tmp.path() / "install.lock";
    {
        auto first = tw::platform::tryLock(path);
        ASSERT_TRUE(first.ok()) << first.error().text;
        ASSERT_TRUE(first->has_value());
        EXPECT_TRUE(fs::exists(path));
        // A second holder, even in the same process, has to wait.
        for (int i = 0; i < 2; ++i) {
            auto second = tw::platform::tryLock(path);
            ASSERT_TRUE(second.ok()) << second.error().text;
            EXPECT_FALSE(second->has_value());
        }
        // The lock moves with its owner.
        tw::platform::FileLock moved = std::move(**first);
        auto still = tw::platform::tryLock(path);
        ASSERT_TRUE(still.ok());
        EXPECT_FALSE(still->has_value());
    }
    EXPECT_FALSE(fs::exists(path));
    auto again = tw::platform::tryLock(path);
    ASSERT_TRUE(again.ok()) << again.error().text;
    EXPECT_TRUE(again->has_value());
}

TEST(PlatformFileLock, FolderThatIsNotThereIsAnError) {
    tw::test::TempDir tmp;
    auto lock = tw::platform::tryLock(tmp.path() / "missing" / "install.lock");
    ASSERT_FALSE(lock.ok());
    EXPECT_TRUE(lock.error().is(tw::ErrorKind::io));
}

TEST(PlatformFileLock, LockFileThatCannotBeOpenedIsAnErrorAtOnce) {
    // Windows answers ERROR_ACCESS_DENIED here, as for a folder this user may
    // not write: not a lock another installer holds, which would be waited
    // for, but an answer now.
    tw::test::TempDir tmp;
    const fs::path path = tmp.path() / "install.lock";
    fs::create_directories(path);
    auto lock = tw::platform::tryLock(path);
    ASSERT_FALSE(lock.ok()) << (lock->has_value() ? "opened" : "taken for a lock that is held");
    EXPECT_TRUE(lock.error().is(tw::ErrorKind::io)) << lock.error().text;
}

}  // namespace
