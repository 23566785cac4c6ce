#include "player/image_slots.hpp"

namespace tw::player {

std::optional<ImageSlots::Slot> ImageSlots::acquire(const Context& ctx) {
    // Subscribed before the lock is taken: the callback may run at once, on
    // this thread, and it takes the lock itself.
    auto wake = ctx.onCancel([this] {
        std::lock_guard lock(mu_);
        cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    ++waiting_;
    cv_.wait(lock, [&] { return free_ > 0 || ctx.cancelled(); });
    --waiting_;
    if (free_ == 0) return std::nullopt;  // cancelled while waiting
    --free_;
    return Slot(this);
}

void ImageSlots::release() {
    {
        std::lock_guard lock(mu_);
        ++free_;
    }
    cv_.notify_all();
}

std::size_t ImageSlots::inUse() const {
    std::lock_guard lock(mu_);
    return total_ - free_;
}

std::size_t ImageSlots::waiting() const {
    std::lock_guard lock(mu_);
    return waiting_;
}

}  // namespace tw::player
