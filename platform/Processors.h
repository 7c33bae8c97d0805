#pragma once

#include <thread>

// Some schedulers queue a new thread on the processor of the thread that made it, where it waits
// while its maker goes on working, or share one processor between a busy thread and a helper
// that was made beside it. Work started for the main thread while it builds the window keeps off
// the main thread's processor. Where the system does not tell or allow this, nothing changes.
namespace Processors {

// The processor the calling thread runs on, or -1.
int Current();
// Lets the thread run on any processor it may run on but the given one.
void KeepOff(std::thread &thread, int processor);
// The same for the calling thread; the threads it makes afterwards inherit it.
void KeepThisThreadOff(int processor);

} // namespace Processors
