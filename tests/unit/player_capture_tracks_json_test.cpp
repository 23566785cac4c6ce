/*
 * Checks the exact text that tracksJson makes from a list of saved tracks, down to the final line
 * feed. Three tracks cover a late start, a running track and a complete one, and an empty list
 * must still give an object with an empty array.
 */
#include <gtest/gtest.h>

#include "player/capture/track_routes.hpp"

namespace tw::test {
namespace {

using player::capture::SavedTrack;
using player::capture::tracksJson;

TEST(CaptureTracksJson, OneObjectWithTheTracksInOrder) {
    using namespace std::chrono;
    SavedTrack joined;
    joined.number = 1;
    joined.title = "Björk – \"Jóga\"";
    // 2026-12-19 03:20:25.750 UTC: the start is given to the second.
    joined.start = system_clock::time_point(sys_days(year{2026} / 12 / 19).time_since_epoch() +
                                            hours(3) + minutes(20) + milliseconds(25750));
    // Seconds are given to three decimals in exponent form: 4.0123456 becomes 4.012E0, and the
    // 0.0004 of the next track becomes 0E0.
    joined.seconds = 4.0123456;
    joined.bytes = 64000;
    joined.joinedLate = true;
    SavedTrack running;
    running.number = 2;
    running.start = system_clock::time_point(sys_days(year{1999} / 1 / 2).time_since_epoch());
    running.seconds = 0.0004;
    running.running = true;
    // Copied from the running track with only the number and the flag changed. "complete" is not a
    // field that is set here: it comes out true only for the track that is neither late nor
    // running.
    SavedTrack whole = running;
    whole.number = 3;
    whole.running = false;
    EXPECT_EQ(tracksJson({joined, running, whole}),
              "{\"tracks\":["
              "{\"track\":1,\"title\":\"Björk – \\\"Jóga\\\"\",\"start\":\"2026-12-19T03:20:25Z\","
              "\"seconds\":4.012E0,\"bytes\":64000,\"complete\":false,\"joinedLate\":true,"
              "\"running\":false},"
              "{\"track\":2,\"title\":\"\",\"start\":\"1999-01-02T00:00:00Z\",\"seconds\":0E0,"
              "\"bytes\":0,\"complete\":false,\"joinedLate\":false,\"running\":true},"
              "{\"track\":3,\"title\":\"\",\"start\":\"1999-01-02T00:00:00Z\",\"seconds\":0E0,"
              "\"bytes\":0,\"complete\":true,\"joinedLate\":false,\"running\":false}"
              "]}\n");
    EXPECT_EQ(tracksJson({}), "{\"tracks\":[]}\n");
}

}  // namespace
}  // namespace tw::test
