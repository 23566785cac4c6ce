#pragma once
// What the threads of this process are doing, from /proc: a test waits for a
// thread to be blocked (in a read, a lock wait, a condition) instead of
// sleeping and hoping it got there.
#include <vector>

namespace tw::test {

// The kernel's id of the calling thread.
int threadId();
// True while thread tid of this process sleeps in the kernel ('S').
bool threadAsleep(int tid);
// The ids of this process's threads.
std::vector<int> threadIds();

}  // namespace tw::test
