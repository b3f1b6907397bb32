#include "platform/MemoryPolicy.h"

#include <malloc.h>

namespace platform {

bool ReturnLargeBlocksToSystem()
{
    // Setting the threshold at all also stops its growth on free.
    return mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes) == 1;
}

} // namespace platform
