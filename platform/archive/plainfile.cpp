/*
 * Opens a path without blocking, then judges it by fstat on the open descriptor rather than by its
 * name, so the file checked is the very one handed back with its size.
 */
#include "plainfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

TZipResult<TPlainFile> OpenPlainFile(const std::string& path) {
    TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return TZipProblem{ZnCannotOpen, std::strerror(errno)};
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0)
        return TZipProblem{ZnCannotOpen, std::strerror(errno)};
    if (S_ISDIR(info.st_mode))
        return TZipProblem{ZnCannotOpen, std::strerror(EISDIR)};
    if (!S_ISREG(info.st_mode))
        return TZipProblem{ZnCannotOpen, "not a plain file"};
    if (info.st_size == 0)
        return TZipProblem{ZnNotZip, "the file is empty"};
    // Clears the one flag and keeps the rest, giving the caller ordinary blocking reads.
    if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return TZipProblem{ZnCannotOpen, std::strerror(errno)};
    return TPlainFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}
