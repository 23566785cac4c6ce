#pragma once
// The process heap's own bookkeeping.

namespace tw::platform {

// Keeps the C library's heap from reserving address space per thread. With
// glibc each new thread may get a heap arena of its own, 64 MiB of address
// space each, up to eight per processor: under an address-space cap these
// use it up long before the threads' stacks do, and a thread without an
// arena then maps a page for every allocation. Call before threads start.
void limitHeapArenas();

}  // namespace tw::platform
