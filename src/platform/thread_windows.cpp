/*
 * Runs a callable on a thread made by _beginthreadex with a chosen stack reservation. start hands
 * a heap-held callable to entry, which frees it after the run. The thread's handle stays open
 * until join or detach closes it and clears the field, which turns the destructor's join into a
 * no-op.
 */
#include <windows.h>

#include <process.h>

#include <memory>
#include <new>

#include "platform/thread.hpp"

namespace tw::platform {

namespace {

unsigned __stdcall entry(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return 0;
}

}  // namespace

Result<Thread> Thread::start(std::function<void()> body, std::size_t stackBytes) {
    std::function<void()>* heap = new (std::nothrow) std::function<void()>();
    if (!heap) return Error{ErrorKind::io, "thread: out of memory"};
    *heap = std::move(body);
    // The size reserves the stack's address space rather than committing it.
    std::uintptr_t h = ::_beginthreadex(nullptr, unsigned(stackBytes), entry, heap,
                                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (h == 0) {
        // Read before the delete, which may change the thread's last error.
        DWORD code = ::GetLastError();
        delete heap;
        return Error{ErrorKind::io, "thread: error " + std::to_string(code)};
    }
    return Thread(h);
}

Thread::~Thread() {
    join();
}

void Thread::join() {
    if (handle_ == kNone) return;
    ::WaitForSingleObject(HANDLE(handle_), INFINITE);
    ::CloseHandle(HANDLE(handle_));
    handle_ = kNone;
}

void Thread::detach() {
    // Closing the handle does not stop the thread; it only gives up waiting for it.
    if (handle_ == kNone) return;
    ::CloseHandle(HANDLE(handle_));
    handle_ = kNone;
}

}  // namespace tw::platform
