/*
 * Loads a settings file whole, within a size limit that is checked before reading and again after
 * each piece read, since the file may grow meanwhile.
 */
#include "inifilestore.h"

#include "uniquefd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<std::string> LoadIniFile(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once; the S_ISREG test below
    // then turns it away.
    TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > MaxIniFileSize)
        return std::nullopt;
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = RetryOnEintr([&] { return ::read(fd.Get(), buffer, sizeof buffer); });
        if (got == 0)
            return content;
        if (got < 0)
            return std::nullopt;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > MaxIniFileSize) // grown since fstat
            return std::nullopt;
    }
}
