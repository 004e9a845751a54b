#include "handlelimit.h"

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

// The lowest free number is found by opening something: standard input may be closed, so a
// handle cannot be duplicated from it.
TNoFreeFileHandles::TNoFreeFileHandles() {
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0 || getrlimit(RLIMIT_NOFILE, &FOld) != 0)
        throw std::runtime_error("cannot find the lowest free file handle");
    close(lowestFree);
    rlimit none = FOld;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &none);
}

TNoFreeFileHandles::~TNoFreeFileHandles() {
    setrlimit(RLIMIT_NOFILE, &FOld);
}
