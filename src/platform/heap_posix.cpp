#include <cstdlib>  // defines __GLIBC__ with glibc

#include "platform/heap.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tw::platform {

void limitHeapArenas() {
#if defined(__GLIBC__)
    // A few arenas for all threads: the allocations of a connection thread
    // are small and mostly served from its thread cache without a lock.
    ::mallopt(M_ARENA_MAX, 4);
#endif
}

}  // namespace tw::platform
