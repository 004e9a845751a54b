/*
 * Sets three process-wide glibc malloc limits, and does nothing where their macros are undefined.
 */
#include "mallocarenas.h"

#include <malloc.h>

void KeepBuffersInArenas() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD) && defined(M_TOP_PAD)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    mallopt(M_TOP_PAD, 4 << 20);
#endif
}
