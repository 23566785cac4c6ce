#include "platform/heap.hpp"

namespace tw::platform {

// The Windows heap reserves no address space per thread.
void limitHeapArenas() {}

}  // namespace tw::platform
