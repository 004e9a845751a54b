#include "outputfiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Folders that stay open between members; members of one folder usually come together.
constexpr std::size_t MaxOpenFolders = 64;

constexpr int FolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The problem a failed system call on an output file or folder stands for.
TArchiveProblem WriteProblem(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return {NcDiskFull, {}};
    return SystemProblem(NcWriteFailed, error);
}

// Opens `piece` below `parent`, making it first when missing, for a block of `budget`. The
// extraction folder usually keeps the folders of the archive before, so opening comes first.
TArchiveResult<TUniqueFd> OpenOrMakeFolder(int parent, const std::string& piece, TWriteBudget& budget, bool& made) {
    TUniqueFd fd(openat(parent, piece.c_str(), FolderOpenFlags));
    if (!fd && errno == ENOENT) {
        TArchiveResult<TWriteBudget::TReservation> block = budget.Reserve(budget.OnDisk(0));
        if (!block.Ok())
            return std::move(block).Problem();
        made = mkdirat(parent, piece.c_str(), 0700) == 0;
        if (!made && errno != EEXIST)
            return WriteProblem(errno);
        if (made)
            block.Value().Keep();
        fd.Reset(openat(parent, piece.c_str(), FolderOpenFlags));
        if (fd && made)
            fchmod(fd.Get(), 0700); // the umask must not take the owner's rights away
    }
    if (!fd)
        return WriteProblem(errno == ELOOP ? ENOTDIR : errno); // a link is not a folder to us
    return fd;
}

} // namespace

TArchiveResult<TExtractFolders> TExtractFolders::Open(const std::string& base) {
    TUniqueFd fd(::open(base.c_str(), FolderOpenFlags));
    if (!fd)
        return SystemProblem(NcFolderUnusable, errno, base + ": ");
    return TExtractFolders(std::make_shared<const TUniqueFd>(std::move(fd)));
}

TArchiveResult<TFolderHandle> TExtractFolders::Folder(const std::vector<std::string>& pieces, TWriteBudget& budget) {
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
        TArchiveResult<TUniqueFd> fd = OpenOrMakeFolder(folder->Get(), piece, budget, made);
        FMade += made ? 1 : 0;
        if (!fd.Ok())
            return std::move(fd).Problem();
        folder = std::make_shared<const TUniqueFd>(std::move(fd).Value());
    }
    if (FOpened.size() >= MaxOpenFolders)
        FOpened.clear();
    FOpened.emplace(std::move(key), folder);
    return folder;
}

TArchiveResult<TOutputFile> TOutputFile::Create(const TFolderHandle& folder, const std::string& name) {
    // Always a new file: one that was there is removed first rather than written through, so a
    // link (symbolic or hard) is replaced and never followed, and the mode is always ours.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    TUniqueFd file(openat(folder->Get(), name.c_str(), flags, 0600));
    if (!file && errno == EEXIST && unlinkat(folder->Get(), name.c_str(), 0) == 0)
        file.Reset(openat(folder->Get(), name.c_str(), flags, 0600));
    if (!file)
        return WriteProblem(errno);
    return TOutputFile(folder, name, std::move(file));
}

TOutputFile::~TOutputFile() {
    if (FFile) {
        FFile.Reset();
        unlinkat(FFolder->Get(), FName.c_str(), 0);
    }
}

TArchiveStatus TOutputFile::Write(const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = RetryOnEintr([&] { return ::write(FFile.Get(), next, size); });
        if (written <= 0)
            return WriteProblem(written < 0 ? errno : EIO);
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

TArchiveStatus TOutputFile::Commit() {
    // Closed by hand: a late failure (a full disk on some file systems) shows only here.
    if (::close(FFile.Release()) != 0) {
        const int error = errno;
        unlinkat(FFolder->Get(), FName.c_str(), 0);
        return WriteProblem(error);
    }
    return {};
}
