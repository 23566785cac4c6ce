#include "player/app.hpp"

#include <iostream>
#include <memory>
#include <thread>

#include "core/strings.hpp"
#include "http/connection_cap.hpp"
#include "http/gate.hpp"
#include "http/router.hpp"
#include "platform/file_limit.hpp"
#include "platform/heap.hpp"
#include "platform/message.hpp"
#include "platform/paths.hpp"
#include "platform/random.hpp"
#include "platform/termination.hpp"
#include "player/browser.hpp"
#include "player/capture/store.hpp"
#include "player/data_dir.hpp"
#include "player/image_slots.hpp"
#include "player/mirrors.hpp"
#include "player/now_playing.hpp"
#include "player/routes.hpp"
#include "util/log.hpp"

namespace tw::player {

Config productionConfig() {
    Config c;
    c.mirrors = directoryMirrors();
    c.launch = [](const std::string& page, const std::filesystem::path& dataDir) {
        return browser(page, dataDir);
    };
    return c;
}

Result<std::string> makeTokenPath() {
    auto bytes = platform::randomBytes(16);
    if (!bytes) return bytes.error();
    return "/" + hexLower(*bytes) + "/";
}

void idleWatch(const Heartbeat& heartbeat, std::chrono::milliseconds step,
               std::chrono::milliseconds limit) {
    for (;;) {
        std::this_thread::sleep_for(step);
        if (heartbeat.sinceLast() > limit) return;
    }
}

namespace {

int fail(const Error& e) {
    std::cerr << e.text << std::endl;
    log::closeFile();
    return 2;
}

// The server's options with the connection cap brought within the
// descriptors the process may open (raised first as far as allowed): past
// them accepts fail, and every client waits.
http::ServerOptions withinDescriptors(http::ServerOptions options) {
    if (auto limit = platform::raiseOpenFileLimit())
        options.maxConnections = http::connectionCap(*limit, options.maxConnections);
    return options;
}

// The objects the server's handlers use. Created once and never destroyed:
// the process ends without waiting for connection threads, which may still
// be running handlers at exit.
struct Running {
    Running(const Config& config, std::filesystem::path dataDir)
        : captures(dataDir / "capture"),
          directoryClient(net::makeDirectoryClient()),
          mediaClient(net::makeMediaClient(config.media)),
          services{.dataDir = std::move(dataDir),
                   .exeDir = config.exeDir.empty() ? platform::executableDir() : config.exeDir,
                   .directoryClient = *directoryClient,
                   .mediaClient = *mediaClient,
                   .nowPlaying = nowPlaying,
                   .imageSlots = imageSlots,
                   .mirrors = config.mirrors,
                   .heartbeat = [this] { heartbeat.beat(); },
                   .captures = &captures,
                   .pageFiles = config.pageFiles},
          server([this](http::ResponseWriter& w, http::Request& r) { gate(w, r); },
                 withinDescriptors(config.server)) {
        registerRoutes(router, services);
    }

    Heartbeat heartbeat;
    capture::Store captures;  // recent tracks; what a killed run left there goes first
    std::unique_ptr<net::Client> directoryClient;
    std::unique_ptr<net::Client> mediaClient;
    NowPlaying nowPlaying;
    ImageSlots imageSlots;
    Services services;
    http::Router router;
    http::Handler gate;  // set after listen(): it needs the bound address
    http::Server server;
};

}  // namespace

int run(const Config& config) {
    platform::limitHeapArenas();
    auto dataDir = dataDirectory();
    if (auto st = makeDataFolders(dataDir); !st) return fail(st.error());
    log::openFile(dataDir / "radio.log");
    removeStaleSaves(dataDir);

    auto token = makeTokenPath();
    if (!token) return fail(token.error());

    auto& running = *new Running(config, dataDir);
    // Saved-song files never outlive the player, also when it is told to end
    // from outside (a signal; on Windows log-off and shut-down).
    platform::OnTermination clearCaptures([&running] { running.captures.close(); });
    if (auto st = running.server.listen("127.0.0.1", 0); !st) return fail(st.error());
    std::string address = running.server.address();
    std::string page = "http://" + address + *token;
    running.gate = http::makeGate(
        address, *token,
        [&running](http::ResponseWriter& w, http::Request& r) { running.router.serve(w, r); });
    running.server.start();

    if (auto st = config.launch(page, dataDir); !st) {
        log::line(st.error().text);
        platform::showPlayerMessage("Microsoft Edge or Google Chrome is required.",
                                    "TideWhistle Radio");
        running.captures.close();
        log::closeFile();
        return 0;
    }

    idleWatch(running.heartbeat, config.idleStep, config.idleLimit);
    running.server.close();
    running.captures.close();  // saved-song files never outlive the player
    log::closeFile();
    return 0;
}

}  // namespace tw::player
