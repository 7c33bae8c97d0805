/*
 * On Linux, removes one processor from a thread's affinity mask; elsewhere Current() gives -1 and
 * the other calls do nothing. The number from Current() can be passed to either public keep-off
 * function, and both do their work through keepOff().
 */
#include "platform/Processors.h"

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace Processors {

#ifdef __linux__

namespace {

void keepOff(pthread_t thread, int processor)
{
    // This also takes the -1 that sched_getcpu() gives on failure, so an unknown processor leaves
    // the mask alone.
    if (processor < 0 || processor >= CPU_SETSIZE)
        return;
    cpu_set_t allowed;
    if (pthread_getaffinity_np(thread, sizeof(allowed), &allowed) != 0)
        return;
    // A thread allowed only the one processor keeps it.
    if (!CPU_ISSET(processor, &allowed) || CPU_COUNT(&allowed) < 2)
        return;
    CPU_CLR(processor, &allowed);
    pthread_setaffinity_np(thread, sizeof(allowed), &allowed);
}

} // namespace

int Current()
{
    return sched_getcpu();
}

void KeepOff(std::thread &thread, int processor)
{
    if (thread.joinable())
        keepOff(thread.native_handle(), processor);
}

void KeepThisThreadOff(int processor)
{
    keepOff(pthread_self(), processor);
}

#else

int Current()
{
    return -1;
}

void KeepOff(std::thread &, int) {}

void KeepThisThreadOff(int) {}

#endif

} // namespace Processors
