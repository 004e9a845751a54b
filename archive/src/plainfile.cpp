/*
 * Turns a path into an open descriptor with its size, and that pair into the file's bytes in
 * memory. OpenPlainFile checks the descriptor it has opened, not the path, so the file checked is
 * the file read later. ReadWholeFile relies on the size taken then: bytes appended since are not
 * read, and a file that became shorter is an error.
 */
#include "plainfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TArchiveResult<TPlainFile> OpenPlainFile(const std::string& path) {
    TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return SystemProblem(NcCannotOpen, errno);
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0)
        return SystemProblem(NcCannotOpen, errno);
    if (S_ISDIR(info.st_mode))
        return TArchiveProblem{NcCannotOpen, std::strerror(EISDIR)};
    if (!S_ISREG(info.st_mode))
        return TArchiveProblem{NcCannotOpen, "not a plain file"};
    if (info.st_size == 0)
        return TArchiveProblem{NcNotAnArchive, "the file is empty"};
    return TPlainFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

TArchiveResult<std::unique_ptr<unsigned char[]>> ReadWholeFile(const TPlainFile& file) {
    auto image = std::make_unique_for_overwrite<unsigned char[]>(file.Size);
    std::size_t done = 0;
    while (done < file.Size) {
        // pread may return less than asked, so the next pass asks for the rest at `done`; the
        // handle's own offset stays where it was.
        ssize_t got = RetryOnEintr(
            [&] { return pread(file.Fd.Get(), image.get() + done, file.Size - done, static_cast<off_t>(done)); });
        if (got <= 0)
            return TArchiveProblem{NcCannotOpen, std::strerror(got == 0 ? EIO : errno)}; // 0: the file shrank
        done += static_cast<std::size_t>(got);
    }
    return image;
}
