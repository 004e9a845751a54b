/*
 * Opens the file just long enough to request its caching with posix_fadvise.
 */
#include "readahead.h"

#include "uniquefd.h"

#include <fcntl.h>
#include <sys/stat.h>

void ReadAhead(const std::string& path, std::uint64_t most) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking open before fstat rejects it.
    const TUniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > most)
        return;
    posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_WILLNEED);
}
