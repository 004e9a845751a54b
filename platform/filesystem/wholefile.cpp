#include "wholefile.h"

#include "uniquefd.h"
#include "writeall.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes now, so that a failing close (a full disk seen late) can be reported.
bool CloseReporting(TUniqueFd& fd) {
    return ::close(fd.Release()) == 0;
}

// A new file beside `target`, under a name no other writer uses; -1 when none can be made.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = target + ".tmp" + std::to_string(::getpid()) + '-' + std::to_string(counter++);
        // 0666 lets the umask decide, as for any file the user creates.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool ReplaceWholeFile(const std::string& path, std::string_view content) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string target = path;
    if (fs::is_symlink(path, error)) {
        target = fs::weakly_canonical(path, error).string();
        if (error)
            return false;
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;

    std::string tempPath;
    TUniqueFd fd(CreateTempBeside(target, tempPath));
    if (!fd)
        return false;
    const bool written = WriteAll(fd.Get(), content) == 0 &&
                         (!exists || ::fchmod(fd.Get(), old.st_mode & 07777) == 0) && ::fsync(fd.Get()) == 0 &&
                         CloseReporting(fd) && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!written) {
        ::unlink(tempPath.c_str());
        return false;
    }
    // Makes the rename itself durable. The new file is in place already, so a failure here is no
    // failed write.
    const fs::path folderPath = fs::path(target).parent_path();
    const TUniqueFd folder(::open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.Get());
    return true;
}
