/*
 * Runs a callable on a pthread whose stack size the caller chooses. start moves the callable to
 * the heap and passes the pointer to entry, which owns it from then on, while the thread's id is
 * kept as an integer handle. join and detach both clear that handle, so the destructor's join does
 * nothing after either.
 */
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

#include "platform/thread.hpp"

namespace tw::platform {

namespace {

void* entry(void* arg) {
    // Frees the callable once it has run.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

// pthread_t is an unsigned long on glibc; stored as the handle, never 0 for
// a running thread.
static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

}  // namespace

Result<Thread> Thread::start(std::function<void()> body, std::size_t stackBytes) {
    std::function<void()>* heap = new (std::nothrow) std::function<void()>();
    if (!heap) return Error{ErrorKind::io, "thread: out of memory"};
    // Moving a std::function never allocates.
    *heap = std::move(body);
    pthread_attr_t attr;
    if (int e = ::pthread_attr_init(&attr)) {
        delete heap;
        return Error{ErrorKind::io, std::string("thread: ") + std::strerror(e)};
    }
    long page = ::sysconf(_SC_PAGESIZE);
    std::size_t pageBytes = page > 0 ? std::size_t(page) : 4096;
    // Rounds up to whole pages: with 4096-byte pages, 100000 bytes become 25 pages, 102400 bytes.
    std::size_t size = (stackBytes + pageBytes - 1) / pageBytes * pageBytes;
    if (size < std::size_t(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
    int e = ::pthread_attr_setstacksize(&attr, size);
    pthread_t id{};
    if (e == 0) e = ::pthread_create(&id, &attr, entry, heap);
    ::pthread_attr_destroy(&attr);
    if (e != 0) {
        // entry never ran, so the callable still belongs to this function.
        delete heap;
        return Error{ErrorKind::io, std::string("thread: ") + std::strerror(e)};
    }
    return Thread(std::uintptr_t(id));
}

Thread::~Thread() {
    join();
}

void Thread::join() {
    if (handle_ == kNone) return;
    ::pthread_join(pthread_t(handle_), nullptr);
    handle_ = kNone;
}

void Thread::detach() {
    if (handle_ == kNone) return;
    ::pthread_detach(pthread_t(handle_));
    handle_ = kNone;
}

}  // namespace tw::platform
