#pragma once
// The fetch slots of the image relay: a counting semaphore whose waiters
// also watch their request's cancellation.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

#include "core/cancel.hpp"

namespace tw::player {

class ImageSlots {
  public:
    static constexpr std::size_t kDefault = 8;
    explicit ImageSlots(std::size_t slots = kDefault) : total_(slots), free_(slots) {}

    // A held slot; released exactly once, when it is destroyed.
    class Slot {
      public:
        Slot(Slot&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)) {}
        Slot& operator=(Slot&&) = delete;
        Slot(const Slot&) = delete;
        ~Slot() {
            if (owner_) owner_->release();
        }

      private:
        friend class ImageSlots;
        explicit Slot(ImageSlots* owner) : owner_(owner) {}
        ImageSlots* owner_;
    };

    // Waits for a free slot; nullopt when ctx is cancelled first (then no
    // slot is held).
    std::optional<Slot> acquire(const Context& ctx);

    std::size_t inUse() const;
    std::size_t waiting() const;

  private:
    void release();

    const std::size_t total_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::size_t free_;
    std::size_t waiting_ = 0;
};

}  // namespace tw::player
