/*
 * Gives glibc fixed heap limits; setting the threshold also stops its automatic growth.
 */
#include "platform/heap_retention.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void limitHeapRetention() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlockBytes));
    mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}
