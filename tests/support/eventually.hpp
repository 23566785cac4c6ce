#pragma once
// Waiting for a state that another thread or process brings about.
#include <chrono>
#include <functional>

namespace tw::test {

// Looks at done() every few milliseconds until it holds; false when it still
// does not after timeout. The timeout is a failure bound only: a test never
// relies on how long this takes.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace tw::test
