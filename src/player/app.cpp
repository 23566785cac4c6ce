#include "player/app.hpp"

#include <iostream>
#include <memory>
#include <thread>

#include "core/strings.hpp"
#include "http/gate.hpp"
#include "http/router.hpp"
#include "platform/message.hpp"
#include "platform/paths.hpp"
#include "platform/random.hpp"
#include "player/browser.hpp"
#include "player/capture/store.hpp"
#include "player/data_dir.hpp"
#include "player/mirrors.hpp"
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

}  // namespace

int run(const Config& config) {
    auto dataDir = dataDirectory();
    if (auto st = makeDataFolders(dataDir); !st) return fail(st.error());
    log::openFile(dataDir / "radio.log");

    auto token = makeTokenPath();
    if (!token) return fail(token.error());

    // Lives until the process ends: handlers may still run at exit.
    auto heartbeat = new Heartbeat();
    auto services = new Services();
    services->dataDir = dataDir;
    services->exeDir = config.exeDir.empty() ? platform::executableDir() : config.exeDir;
    services->mirrors = config.mirrors;
    services->heartbeat = [heartbeat] { heartbeat->beat(); };
    services->directoryClient = net::makeDirectoryClient().release();
    services->mediaClient = net::makeMediaClient(config.media).release();

    // The gate needs the bound address, so it is put in place after listen()
    // and before serving starts.
    auto handler = std::make_shared<http::Handler>();
    auto server = new http::Server(
        [handler](http::ResponseWriter& w, http::Request& r) { (*handler)(w, r); }, config.server);
    if (auto st = server->listen("127.0.0.1", 0); !st) return fail(st.error());
    std::string address = server->address();
    std::string page = "http://" + address + *token;

    // Recent tracks kept for saving; what a killed run left there goes first.
    auto captures = new capture::Store(dataDir / "capture");
    services->captures = captures;

    auto router = std::make_shared<http::Router>();
    registerRoutes(*router, *services);
    *handler = http::makeGate(address, *token, [router](http::ResponseWriter& w, http::Request& r) {
        router->serve(w, r);
    });
    server->start();

    if (auto st = config.launch(page, dataDir); !st) {
        log::line(st.error().text);
        platform::showPlayerMessage("Microsoft Edge or Google Chrome is required.",
                                    "TideWhistle Radio");
        captures->close();
        log::closeFile();
        return 0;
    }

    idleWatch(*heartbeat, config.idleStep, config.idleLimit);
    server->close();
    captures->close();  // saved-song files never outlive the player
    log::closeFile();
    return 0;
}

}  // namespace tw::player
