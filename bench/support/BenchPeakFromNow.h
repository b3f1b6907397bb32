#pragma once
// The peak memory of a stretch of work beyond what the process held when it started.
#include "bench/support/BenchMemory.h"

#include <malloc.h>

namespace benchmemory {

// Starts a new high-water mark from what the process holds once the allocator gave back what
// it could, and returns that (megabytes): PeakMegabytes() less it is what the work added.
inline double StartPeakFromNow()
{
    malloc_trim(0);
    ResetPeak();
    return PeakMegabytes();
}

} // namespace benchmemory
