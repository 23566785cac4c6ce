// Windows tells a GUI program of log-off and shut-down with
// WM_QUERYENDSESSION and WM_ENDSESSION, sent to its top-level windows only
// (a message-only window gets neither), and "taskkill" without /F asks with
// WM_CLOSE. A hidden top-level window on a thread of its own listens for
// them. A program that has a console gets its Ctrl+C, Ctrl+Break and close
// events through the console handler as well. Each ends the same way: the
// clean-up, then the end of the process.
#include <windows.h>

#include <future>
#include <mutex>
#include <thread>

#include "platform/termination.hpp"

namespace tw::platform {

namespace {

constexpr wchar_t kClassName[] = L"TideWhistleEnding";
constexpr UINT kStop = WM_APP + 1;

std::mutex mu;
std::function<void()> armed;
std::thread listener;
HWND window = nullptr;

void runCleanup() {
    std::function<void()> cleanup;
    {
        std::lock_guard<std::mutex> lock(mu);
        cleanup = armed;
    }
    if (cleanup) cleanup();
}

// Ends at once, without the exit handlers of a process whose other threads
// are still at work (the session would end it just as abruptly).
[[noreturn]] void endProcess(UINT code) {
    ::TerminateProcess(::GetCurrentProcess(), code);
    ::ExitProcess(code);
}

LRESULT CALLBACK onMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // Once this returns, the session may end the process any moment.
            if (wp) {
                runCleanup();
                endProcess(0);
            }
            return 0;
        case WM_CLOSE:
            runCleanup();
            endProcess(1);
        case kStop:
            ::DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void listen(std::promise<HWND>& ready) {
    HINSTANCE self = ::GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = onMessage;
    wc.hInstance = self;
    wc.lpszClassName = kClassName;
    ::RegisterClassW(&wc);  // fails harmlessly when a former listener registered it
    // Top-level (no parent, not HWND_MESSAGE) and never shown.
    HWND hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, self, nullptr);
    ready.set_value(hwnd);
    if (!hwnd) return;
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
}

BOOL WINAPI onControl(DWORD) {
    // Runs on a thread the system starts; the default handler that follows
    // ends the process.
    runCleanup();
    return FALSE;
}

}  // namespace

OnTermination::OnTermination(std::function<void()> cleanup) {
    {
        std::lock_guard<std::mutex> lock(mu);
        armed = std::move(cleanup);
    }
    ::SetConsoleCtrlHandler(onControl, TRUE);
    std::promise<HWND> ready;
    auto made = ready.get_future();
    listener = std::thread([&ready] { listen(ready); });
    window = made.get();
}

OnTermination::~OnTermination() {
    if (window) ::PostMessageW(window, kStop, 0, 0);
    if (listener.joinable()) listener.join();
    window = nullptr;
    ::SetConsoleCtrlHandler(onControl, FALSE);
    std::lock_guard<std::mutex> lock(mu);
    armed = nullptr;
}

}  // namespace tw::platform
