#pragma once

#include <sys/resource.h>

// While it lives, no new file handle can be opened: the soft limit is lowered to the lowest handle
// number that is free. The old limit comes back on destruction.
class TNoFreeFileHandles {
public:
    TNoFreeFileHandles();
    ~TNoFreeFileHandles();
    TNoFreeFileHandles(const TNoFreeFileHandles&) = delete;
    TNoFreeFileHandles& operator=(const TNoFreeFileHandles&) = delete;

private:
    rlimit FOld{};
};
