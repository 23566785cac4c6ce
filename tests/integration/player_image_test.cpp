/*
 * Exercises the player's /image route on a real loopback server, with small scripted upstreams
 * standing in for the sites that hold the pictures. A test asks for an upstream address through
 * MediaRoutes and judges the route from outside: by the answer, by how many requests or
 * connections reached the upstream, and by the cache file named after the hash of the address. The
 * later tests hold an upstream answer back to look at time limits, leaving browsers and the shared
 * fetch slots. Their handlers run on other threads, so results are passed through atomics, a mutex
 * and polling with eventually().
 */
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "player_media_harness.hpp"
#include "util/hash.hpp"

namespace tw::test {
namespace {

using namespace std::chrono_literals;

std::string png(std::size_t size = 64) {
    // The signature holds no zero byte, so the literal is taken whole. The padding brings the
    // total, signature included, to exactly size bytes; a size under 8 would cut the signature
    // off.
    std::string s = "\x89PNG\r\n\x1A\n";
    s.resize(size, 'p');
    return s;
}

// Serves one fixed answer and counts requests.
struct Logo {
    explicit Logo(std::string answer)
        : server([this, answer = std::move(answer)](Conn& c) {
              c.readHeader();
              // Counted before the answer is written, so a test that has received the answer
              // already sees the new count.
              ++requests;
              c.write(answer);
          }) {}
    // Declared before server, because the handler uses it from the server's side: it is ready
    // before the server starts and is destroyed after the server.
    std::atomic<int> requests{0};
    LoopbackServer server;
};

void ageFile(const std::filesystem::path& p, std::chrono::hours age) {
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - age);
}

TEST(ImageRoute, ServesThenAnswersFromTheCache) {
    MediaRoutes routes;
    std::filesystem::create_directories(routes.images());
    Logo logo(httpResponse(200, "image/png", png()));
    std::string url = logo.server.base() + "/logo.png";
    for (int i = 0; i < 2; ++i) {
        auto r = routes.get("/image", url);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Content-Type"), "image/png");
        EXPECT_EQ(r.header("Cache-Control"), "private, max-age=86400");
        EXPECT_TRUE(r.body == png());
    }
    EXPECT_EQ(logo.requests.load(), 1);
    // The file holds the bare body, without any response header.
    EXPECT_EQ(readFile(routes.images() / hash(url)), png());
    // Another spelling of the address is another cache file.
    EXPECT_EQ(routes.get("/image", url + "?").status, 200);
    // The hash is taken over the address text as given, so an added "?" is enough to miss the
    // cache and fetch again.
    EXPECT_EQ(logo.requests.load(), 2);
}

TEST(ImageRoute, CacheHitsTakeNoSlot) {
    MediaRoutes routes;
    std::string url = "http://logo.example/cached.png";
    writeFile(routes.images() / hash(url), png());
    // Every slot is busy, and no such host is reachable: only the cache can answer.
    std::vector<player::ImageSlots::Slot> held;
    // The slots are moved into held and stay taken until the test ends. A fetch would have to
    // queue behind them, so a prompt 200 shows that the cache is looked at before a slot is asked
    // for.
    for (int i = 0; i < 8; ++i)
        held.push_back(std::move(*routes.slots.acquire(Context::background())));
    auto r = routes.get("/image", url);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "image/png");
}

TEST(ImageRoute, StaleFilesAreFetchedAgain) {
    MediaRoutes routes;
    Logo logo(httpResponse(200, "image/gif", "GIF89a-new"));
    std::string url = logo.server.base() + "/a.gif";
    auto file = routes.images() / hash(url);
    writeFile(file, "GIF89a-old");
    // 167 hours old, still inside the week. The spare hour keeps the test's own running time from
    // mattering.
    ageFile(file, 7 * 24h - 1h);
    EXPECT_EQ(routes.get("/image", url).body, "GIF89a-old");
    // Exactly 168 hours when set and slightly more when the route looks, so the file counts as
    // stale.
    ageFile(file, 7 * 24h);
    EXPECT_EQ(routes.get("/image", url).body, "GIF89a-new");
    EXPECT_EQ(readFile(file), "GIF89a-new");
    // One request for two answers: the first came from the file, the second replaced it.
    EXPECT_EQ(logo.requests.load(), 1);

    // When the new fetch fails, the stale file is not used as a fallback; the browser gets the
    // 404.
    Logo failing(httpResponse(500, "text/plain", "down"));
    std::string failingUrl = failing.server.base() + "/b.gif";
    auto failingFile = routes.images() / hash(failingUrl);
    writeFile(failingFile, "GIF89a-old");
    ageFile(failingFile, 8 * 24h);
    auto r = routes.get("/image", failingUrl);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "404 page not found\n");
}

TEST(ImageRoute, OnlySniffedImagesWithStatus200) {
    const std::size_t limit = 1024 * 1024;
    struct Case {
        const char* name;
        std::string answer;
        int status;
        std::string type;
    };
    const Case cases[] = {
        {"HTML labelled as PNG", httpResponse(200, "image/png", "<!DOCTYPE html><p>x"), 404, ""},
        {"PNG labelled as text", httpResponse(200, "text/plain", png()), 200, "image/png"},
        {"SVG", httpResponse(200, "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
         404, ""},
        {"JPEG", httpResponse(200, "", "\xFF\xD8\xFF\xE0jpeg"), 200, "image/jpeg"},
        {"ICO", httpResponse(200, "", std::string("\0\0\1\0\1\0", 6)), 200, "image/x-icon"},
        {"exactly 1 MiB", httpResponse(200, "image/png", png(limit)), 200, "image/png"},
        {"one byte more", httpResponse(200, "image/png", png(limit + 1)), 404, ""},
        {"203", httpResponse(203, "image/png", png()), 404, ""},
        {"206", httpResponse(206, "image/png", png()), 404, ""},
        {"redirect to a private address",
         "HTTP/1.1 302 Found\r\nLocation: http://192.168.1.1/x.png\r\nContent-Length: 0\r\n\r\n",
         404, ""},
    };
    MediaRoutes routes;
    for (const auto& c : cases) {
        // The path is the same in every case, so the server's port is what keeps the addresses,
        // and with them the cache files, apart.
        Logo logo(c.answer);
        auto r = routes.get("/image", logo.server.base() + "/img");
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status == 200) {
            EXPECT_EQ(r.header("Content-Type"), c.type) << c.name;
        } else {
            EXPECT_EQ(r.body, "404 page not found\n") << c.name;
            EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
        }
    }
    // Read without polling: the slot must be back by the time the client has its answer, after
    // refusals as well as successes.
    EXPECT_EQ(routes.slots.inUse(), 0u);
}

TEST(ImageRoute, InvalidAddressesCostNothing) {
    MediaRoutes routes;
    Logo logo(httpResponse(200, "image/png", png()));
    std::string hostPort = "127.0.0.1:" + std::to_string(logo.server.port());
    // The last two name the live upstream, so a fetch that ignored the scheme or the user part
    // would show up as a connection.
    for (std::string url : {std::string(""), std::string("/relative.png"),
                            "ftp://" + hostPort + "/a", "http://u@" + hostPort + "/a"}) {
        auto r = routes.get("/image", url);
        EXPECT_EQ(r.status, 404) << url;
    }
    EXPECT_EQ(logo.server.connections(), 0);
}

TEST(ImageRoute, AnUnwritableCacheStillServes) {
    MediaRoutes routes;
    // A plain file in the folder's place makes creating the folder, or a file in it, fail.
    writeFile(routes.images(), "a file where the folder should be");
    Logo logo(httpResponse(200, "image/png", png()));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(routes.get("/image", logo.server.base() + "/x").status, 200);
    // Nothing could be stored, so both answers came from upstream.
    EXPECT_EQ(logo.requests.load(), 2);
}

TEST(ImageRoute, ADeletedImagesFolderIsMadeAgain) {
    MediaRoutes routes;
    std::filesystem::create_directories(routes.images());
    std::filesystem::remove_all(routes.images());
    Logo logo(httpResponse(200, "image/png", png()));
    std::string url = logo.server.base() + "/again.png";
    EXPECT_EQ(routes.get("/image", url).status, 200);
    EXPECT_EQ(readFile(routes.images() / hash(url)), png());
    EXPECT_EQ(routes.get("/image", url).status, 200);
    EXPECT_EQ(logo.requests.load(), 1);
}

TEST(ImageRoute, FetchTimeLimitAndALeavingBrowser) {
    std::atomic<bool> dropped{false};
    std::atomic<int> requests{0};
    LoopbackServer stalled([&](Conn& c) {
        c.readHeader();
        ++requests;
        // Promises 1000 bytes and sends none, so the fetch hangs until the player gives up on it.
        c.write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\n");
        dropped = c.peerClosed(10000);  // the rest never comes
    });
    {
        // The time limit is a parameter, so a short one stands in for 10 s.
        MediaRoutes routes({.imageFetchTimeout = 200ms});
        auto answer = routes.get("/image", stalled.base() + "/slow.png");
        EXPECT_EQ(answer.status, 404);
        // Polled, because the upstream's thread notices the closed connection on its own time.
        EXPECT_TRUE(eventually([&] { return dropped.load(); }));
        EXPECT_EQ(routes.slots.inUse(), 0u);
    }
    // Reset after the first half has seen it true, so that the second half waits for its own
    // connection to drop.
    dropped = false;
    MediaRoutes routes;
    HttpConnection browser(routes.port());
    browser.send("GET /image?url=" + queryEscape(stalled.base() + "/slow2.png") +
                 " HTTP/1.1\r\nHost: x\r\n\r\n");
    // The count runs on from the first half, so 2 means that this fetch has reached the upstream
    // before the browser leaves.
    ASSERT_TRUE(eventually([&] { return requests.load() == 2; }));
    browser.close();
    // The bound of 5 s lies below the default fetch limit of 10 s, so the drop has to come from
    // the browser leaving and not from the time limit.
    EXPECT_TRUE(eventually([&] { return dropped.load(); }, 5s));
    EXPECT_TRUE(eventually([&] { return routes.slots.inUse() == 0; }));
}

// Eight fetches at once; the ninth waits for an answer, and a waiter whose
// browser leaves never takes a slot.
TEST(ImageRoute, EightFetchSlots) {
    // Guards releases, which the upstream handlers fill while the test thread reads it.
    std::mutex mu;
    std::vector<std::shared_ptr<Gate>> releases;
    std::atomic<int> active{0};
    LoopbackServer logos([&](Conn& c) {
        c.readHeader();
        auto gate = std::make_shared<Gate>();
        {
            std::lock_guard l(mu);
            releases.push_back(gate);
        }
        // Raised after the gate is stored, so active == 8 implies that eight gates can be opened.
        ++active;
        // Gives up after 10 s, so a failed assertion cannot leave the futures below waiting for
        // good on their requests.
        gate->wait();
        c.write(httpResponse(200, "image/png", png()));
        --active;
    });
    auto releaseOne = [&](std::size_t i) {
        // Gates lie in order of arrival, not by request number, and at() throws if the gate asked
        // for has not arrived yet.
        std::lock_guard l(mu);
        releases.at(i)->open();
    };
    MediaRoutes routes;
    std::vector<std::future<HttpResponse>> answers;
    for (int i = 0; i < 8; ++i) {
        answers.push_back(std::async(std::launch::async, [&, i] {
            return routes.get("/image", logos.base() + "/" + std::to_string(i));
        }));
    }
    ASSERT_TRUE(eventually([&] { return active.load() == 8; }));

    // A waiter that gives up.
    HttpConnection quitter(routes.port());
    quitter.send("GET /image?url=" + queryEscape(logos.base() + "/quitter") +
                 " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return routes.slots.waiting() == 1; }));
    quitter.close();
    // All eight slots are still taken here, so the waiter left the queue without getting one.
    ASSERT_TRUE(eventually([&] { return routes.slots.waiting() == 0; }));

    auto ninth = std::async(std::launch::async,
                            [&] { return routes.get("/image", logos.base() + "/ninth"); });
    ASSERT_TRUE(eventually([&] { return routes.slots.waiting() == 1; }));
    // The ninth is queued in the player and has not even connected upstream.
    EXPECT_EQ(logos.connections(), 8);
    EXPECT_EQ(routes.slots.inUse(), 8u);

    releaseOne(0);
    // The ninth gate appears once the freed slot has gone to the waiter. Without this wait,
    // releaseOne(8) below could throw.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard l(mu);
        return releases.size() == 9;
    }));
    for (std::size_t i = 1; i <= 8; ++i) releaseOne(i);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(answers[i].get().status, 200);
    EXPECT_EQ(ninth.get().status, 200);
    EXPECT_EQ(logos.connections(), 9);  // the quitter never fetched
    EXPECT_TRUE(eventually([&] { return routes.slots.inUse() == 0; }));
}

}  // namespace
}  // namespace tw::test
