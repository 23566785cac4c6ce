/*
 * Tests the store that keeps the current title for each connection id. setTrack does all the
 * changing: it checks the id, drops old entries, makes room at 128 entries and stores the title,
 * while lookup only reads. As lookup gives an empty title for an id it does not know, the tests
 * use titles with text wherever they must see that an entry is gone.
 */
#include <gtest/gtest.h>

#include <set>

#include "player/now_playing.hpp"

namespace tw::player {

namespace {

// The returned function reads this object's time through its address, so a test moves the store's
// time by changing now. The object must outlive the store.
struct FakeClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    NowPlaying::Clock fn() {
        return [this] { return now; };
    }
};

}  // namespace

TEST(NowPlaying, AcceptsOnlyValidIds) {
    const std::pair<std::string, bool> cases[] = {
        {std::string(80, 'a'), true},
        {std::string(81, 'a'), false},
        {"", false},
        {"with_underscore", false},
        {"with.dot", false},
        {"with space", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"ABC-xyz-019", true},
        {"caf\xC3\xA9", false},
    };
    for (const auto& [id, stored] : cases) {
        NowPlaying store;
        store.setTrack(id, "Song");
        EXPECT_EQ(store.size(), stored ? 1u : 0u) << id;
        EXPECT_EQ(store.lookup(id).Title, stored ? "Song" : "") << id;
    }
}

TEST(NowPlaying, ReplacesAndStoresEmptyTitles) {
    NowPlaying store;
    store.setTrack("id-1", "First");
    store.setTrack("id-1", "");
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(store.lookup("id-1").Title, "");
    EXPECT_EQ(store.lookup("missing").Title, "");
}

TEST(NowPlaying, FullStoreEvictsExactlyOne) {
    NowPlaying store;
    std::set<std::string> old;
    for (int i = 0; i < 128; ++i) {
        std::string id = "old-" + std::to_string(i);
        store.setTrack(id, "t" + std::to_string(i));
        old.insert(id);
    }
    ASSERT_EQ(store.size(), 128u);
    store.setTrack("new-id", "fresh");
    EXPECT_EQ(store.size(), 128u);
    EXPECT_EQ(store.lookup("new-id").Title, "fresh");
    int gone = 0;
    // Which entry goes is left open; the test only asks that exactly one of the old ones is
    // missing.
    for (const auto& id : old) gone += store.lookup(id).Title.empty();
    EXPECT_EQ(gone, 1);
}

TEST(NowPlaying, FullStoreEvictsEvenForAKnownId) {
    NowPlaying store;
    for (int i = 0; i < 128; ++i) store.setTrack("id-" + std::to_string(i), "t");
    // The store makes room before it considers that the id is already there, so even a replacement
    // costs an entry.
    store.setTrack("id-5", "again");
    EXPECT_EQ(store.lookup("id-5").Title, "again");
    int othersGone = 0;
    for (int i = 0; i < 128; ++i) {
        if (i != 5) othersGone += store.lookup("id-" + std::to_string(i)).Title.empty();
    }
    // One entry went: another connection's, or id-5's own, which came back.
    EXPECT_EQ(store.size(), othersGone == 1 ? 127u : 128u);
    EXPECT_LE(othersGone, 1);
}

TEST(NowPlaying, AgesOnlyOnSetTrack) {
    FakeClock clock;
    NowPlaying store(clock.fn());
    store.setTrack("stale", "Old song");
    store.setTrack("edge", "Edge song");
    clock.now += std::chrono::minutes(1);
    store.setTrack("edge", "Edge song");  // refreshed: ten minutes from here
    clock.now += std::chrono::minutes(10);
    // Eleven minutes old, still reported until the next setTrack.
    EXPECT_EQ(store.lookup("stale").Title, "Old song");
    EXPECT_EQ(store.size(), 2u);
    // Setting any id clears the old entries. "stale" is now eleven minutes old and goes, "edge" is
    // exactly ten and stays, so with "other" there are two again.
    store.setTrack("other", "x");
    EXPECT_EQ(store.lookup("stale").Title, "");
    EXPECT_EQ(store.lookup("edge").Title, "Edge song");  // exactly ten minutes is kept
    EXPECT_EQ(store.size(), 2u);
    clock.now += std::chrono::milliseconds(1);
    store.setTrack("other", "y");
    EXPECT_EQ(store.lookup("edge").Title, "");
}

}  // namespace tw::player
