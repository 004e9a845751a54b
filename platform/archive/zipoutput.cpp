#include "zipoutput.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Folders that stay open between members; members of one folder usually come together.
constexpr std::size_t MaxOpenFolders = 64;

constexpr int FolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens `piece` below `parent`, making it first when missing; -1 with errno on failure. The
// extraction folder usually keeps the folders of the archive before, so opening comes first.
int OpenOrMakeFolder(int parent, const std::string& piece, bool& made) {
    int fd = openat(parent, piece.c_str(), FolderOpenFlags);
    if (fd < 0 && errno == ENOENT) {
        made = mkdirat(parent, piece.c_str(), 0700) == 0;
        if (!made && errno != EEXIST)
            return -1;
        fd = openat(parent, piece.c_str(), FolderOpenFlags);
        if (fd >= 0 && made)
            fchmod(fd, 0700); // the umask must not take the owner's rights away
    }
    if (fd < 0 && errno == ELOOP)
        errno = ENOTDIR; // a link is not a folder to us
    return fd;
}

} // namespace

TExtractFolders::TExtractFolders(const std::string& base) {
    int fd = ::open(base.c_str(), FolderOpenFlags);
    if (fd < 0)
        FError = errno;
    FBase = std::make_shared<TUniqueFd>(fd);
}

TFolderHandle TExtractFolders::Folder(const std::vector<std::string>& pieces, int& error) {
    if (FError != 0) {
        error = FError;
        return nullptr;
    }
    if (pieces.empty())
        return FBase;
    std::string key;
    for (const std::string& piece : pieces)
        (key += piece) += '/';
    if (auto found = FOpened.find(key); found != FOpened.end())
        return found->second;

    TFolderHandle folder = FBase;
    for (const std::string& piece : pieces) {
        bool made = false;
        int fd = OpenOrMakeFolder(folder->Get(), piece, made);
        FMade += made ? 1 : 0;
        if (fd < 0) {
            error = errno;
            return nullptr;
        }
        folder = std::make_shared<TUniqueFd>(fd);
    }
    if (FOpened.size() >= MaxOpenFolders)
        FOpened.clear();
    FOpened.emplace(std::move(key), folder);
    return folder;
}

TOutputFile::TOutputFile(const TFolderHandle& folder, const std::string& name) : FFolder(folder), FName(name) {
    // Always a new file: one that was there is removed first rather than written through, so a
    // link (symbolic or hard) is replaced and never followed, and the mode is always ours.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    FFile.Reset(openat(FFolder->Get(), FName.c_str(), flags, 0600));
    if (!FFile && errno == EEXIST && unlinkat(FFolder->Get(), FName.c_str(), 0) == 0)
        FFile.Reset(openat(FFolder->Get(), FName.c_str(), flags, 0600));
    if (!FFile)
        FError = errno;
}

TOutputFile::~TOutputFile() {
    if (FFile) {
        FFile.Reset();
        unlinkat(FFolder->Get(), FName.c_str(), 0);
    }
}

bool TOutputFile::Write(const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (FFile && size > 0) {
        ssize_t written = RetryOnEintr([&] { return ::write(FFile.Get(), next, size); });
        if (written <= 0) {
            FError = written < 0 ? errno : EIO;
            return false;
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return static_cast<bool>(FFile);
}

bool TOutputFile::Commit() {
    if (!FFile || FError != 0)
        return false;
    // Closed by hand: a late failure (a full disk on some file systems) shows only here.
    if (::close(FFile.Release()) != 0) {
        FError = errno;
        unlinkat(FFolder->Get(), FName.c_str(), 0);
        return false;
    }
    return true;
}
