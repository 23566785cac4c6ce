#pragma once
// Cancellation that travels with a request: the server cancels a request's
// Context when the browser connection goes away (or the server closes), and
// every outbound call made for that request watches it.
#include <chrono>
#include <functional>
#include <memory>

namespace tw {

class Context {
    struct State;

  public:
    // A fresh context that is cancelled only by cancel().
    Context();
    // A context that is never cancelled.
    static Context background();

    bool cancelled() const;
    void cancel() const;

    // Blocks until the context is cancelled or the time has passed; returns
    // true when it was cancelled.
    bool waitFor(std::chrono::milliseconds d) const;

    // A callback run once, on the cancelling thread, when the context is
    // cancelled (at once if it already is). Destroying the Subscription
    // unregisters it and waits for a running callback to finish, so the
    // callback may safely capture objects that outlive the Subscription.
    class Subscription {
      public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept;
        Subscription& operator=(Subscription&&) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

      private:
        friend class Context;
        Subscription(std::shared_ptr<State> s, unsigned long id) : state_(std::move(s)), id_(id) {}
        void reset();
        std::shared_ptr<State> state_;
        unsigned long id_ = 0;
    };
    [[nodiscard]] Subscription onCancel(std::function<void()> fn) const;

    // A context cancelled with this one, or on its own through cancel().
    // The link ends when the child is destroyed.
    Context child() const;

  private:
    explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

}  // namespace tw
