#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "http/server.hpp"
#include "player/app.hpp"
#include "support/http_client.hpp"

using namespace std::chrono_literals;

namespace tw::player {
namespace {

TEST(IdleWatch, BeatsKeepItGoingAndSilenceEndsItCuttingStreams) {
    Heartbeat heartbeat;
    std::promise<void> streaming;
    http::Server server([&](http::ResponseWriter& w, http::Request&) {
        (void)w.write("audio");
        (void)w.flush();
        streaming.set_value();
        while (w.write("more").ok() && w.flush().ok()) std::this_thread::sleep_for(5ms);
    });
    ASSERT_TRUE(server.listen("127.0.0.1", 0).ok());
    server.start();
    test::HttpConnection stream(server.port());
    stream.send("GET /stream HTTP/1.1\r\nHost: x\r\n\r\n");
    streaming.get_future().wait();

    auto start = std::chrono::steady_clock::now();
    auto watch = std::async(std::launch::async, [&] {
        idleWatch(heartbeat, 20ms, 400ms);
        auto ended = std::chrono::steady_clock::now();
        server.close();
        return ended;
    });
    // Beats one after another for 600 ms, longer than the limit, and the
    // watch holds on.
    auto lastBeat = std::chrono::steady_clock::now();
    while (lastBeat - start < 600ms) {
        lastBeat = std::chrono::steady_clock::now();  // no later than the beat itself
        heartbeat.beat();
        ASSERT_EQ(watch.wait_for(0ms), std::future_status::timeout) << "ended while beating";
    }
    // The bound is for failure only; how soon it ended is judged from the
    // last beat.
    ASSERT_EQ(watch.wait_for(10s), std::future_status::ready);
    auto ended = watch.get();
    EXPECT_GT(ended - lastBeat, 400ms);  // the limit counts from the last beat
    // and ends within steps of it, not at some far later check (measured
    // about 420 ms)
    EXPECT_LT(ended - lastBeat, 1500ms);
    EXPECT_GT(ended - start, 600ms);
    EXPECT_TRUE(stream.closedByPeer(2s));  // the relayed stream was cut off
}

}  // namespace
}  // namespace tw::player
