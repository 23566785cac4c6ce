#include <windows.h>

#include <mutex>

#include "platform/termination.hpp"

namespace tw::platform {

namespace {

std::mutex mu;
std::function<void()> armed;

BOOL WINAPI onControl(DWORD) {
    // Runs on a thread the system starts; the default handler that follows
    // ends the process.
    std::function<void()> cleanup;
    {
        std::lock_guard<std::mutex> lock(mu);
        cleanup = armed;
    }
    if (cleanup) cleanup();
    return FALSE;
}

}  // namespace

OnTermination::OnTermination(std::function<void()> cleanup) {
    {
        std::lock_guard<std::mutex> lock(mu);
        armed = std::move(cleanup);
    }
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

OnTermination::~OnTermination() {
    ::SetConsoleCtrlHandler(onControl, FALSE);
    std::lock_guard<std::mutex> lock(mu);
    armed = nullptr;
}

}  // namespace tw::platform
