/*
 * Shares one cancellation flag among copies of a Context through a reference-counted State, wakes
 * waiters through a condition variable and runs each registered callback at most once. The mutex
 * mu guards the flag, the callback map and runner, while running is held for the whole callback
 * pass. cancel() takes running before mu, so reset() must let go of mu before it waits on running.
 */
#include "core/cancel.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tw {

struct Context::State {
    std::mutex mu;
    std::condition_variable cv;
    bool cancelled = false;
    bool cancellable = true;
    unsigned long nextId = 1;
    std::map<unsigned long, std::function<void()>> callbacks;
    // Held while callbacks run, so that a Subscription being destroyed can
    // wait for its callback to finish.
    std::mutex running;
    std::thread::id runner;
    // Keeps the parent link of a child context alive.
    Context::Subscription parentLink;
};

Context::Context() : state_(std::make_shared<State>()) {}

Context Context::background() {
    static const std::shared_ptr<State> never = [] {
        auto s = std::make_shared<State>();
        s->cancellable = false;
        return s;
    }();
    return Context(never);
}

bool Context::cancelled() const {
    std::lock_guard lock(state_->mu);
    return state_->cancelled;
}

void Context::cancel() const {
    std::map<unsigned long, std::function<void()>> run;
    std::unique_lock runLock(state_->running);
    {
        std::lock_guard lock(state_->mu);
        // A second cancel() has already waited on running by now, so it returns only after the
        // first one's callbacks have finished.
        if (state_->cancelled || !state_->cancellable) return;
        state_->cancelled = true;
        // Moving the callbacks out lets them run without mu, so one may call cancelled() or drop
        // its own Subscription without deadlock.
        run.swap(state_->callbacks);
        state_->runner = std::this_thread::get_id();
    }
    state_->cv.notify_all();
    for (auto& [id, fn] : run) fn();
    std::lock_guard lock(state_->mu);
    state_->runner = {};
}

bool Context::waitFor(std::chrono::milliseconds d) const {
    std::unique_lock lock(state_->mu);
    return state_->cv.wait_for(lock, d, [&] { return state_->cancelled; });
}

Context::Subscription Context::onCancel(std::function<void()> fn) const {
    {
        std::lock_guard lock(state_->mu);
        if (!state_->cancelled) {
            if (!state_->cancellable) return Subscription();
            unsigned long id = state_->nextId++;
            state_->callbacks.emplace(id, std::move(fn));
            return Subscription(state_, id);
        }
    }
    // Runs after mu is released, because fn may use this same context.
    fn();
    return Subscription();
}

Context Context::child() const {
    Context c;
    // A strong pointer would let the parent's callback map keep the child's State alive until the
    // parent is cancelled or destroyed.
    std::weak_ptr<State> weak = c.state_;
    c.state_->parentLink = onCancel([weak] {
        if (auto s = weak.lock()) Context(s).cancel();
    });
    return c;
}

Context::Subscription::Subscription(Subscription&& o) noexcept
    : state_(std::move(o.state_)), id_(o.id_) {}

Context::Subscription& Context::Subscription::operator=(Subscription&& o) noexcept {
    if (this != &o) {
        reset();
        state_ = std::move(o.state_);
        id_ = o.id_;
    }
    return *this;
}

Context::Subscription::~Subscription() {
    reset();
}

void Context::Subscription::reset() {
    if (!state_) return;
    bool wait = false;
    {
        std::lock_guard lock(state_->mu);
        // An id gone from the map after cancellation means cancel() took the callback, and a set
        // runner means that pass is still going. The runner's own thread is exempt, as it would
        // wait on a mutex it already holds.
        if (state_->callbacks.erase(id_) == 0 && state_->cancelled &&
            state_->runner != std::this_thread::get_id() && state_->runner != std::thread::id{})
            wait = true;
    }
    // The callback was taken by a cancel() still running on another thread.
    if (wait) std::lock_guard runLock(state_->running);
    state_.reset();
}

}  // namespace tw
