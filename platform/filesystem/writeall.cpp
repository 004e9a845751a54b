/*
 * Each pass drops the written bytes from the front, so the next write resumes there; empty input
 * returns 0 at once.
 */
#include "writeall.h"

#include "uniquefd.h"

#include <cerrno>
#include <unistd.h>

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = RetryOnEintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written < 0)
            return errno;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}
