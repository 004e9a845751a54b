#include "scratchfolder.h"

#include "filesearch.h"
#include "uniquefd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int OpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Folders held open at once while emptying; deeper subtrees are moved up instead.
constexpr std::size_t MaxOpenDepth = 32;
// Empty folders kept between archives; a larger tree is removed whole, since every kept folder is
// listed again for each archive.
constexpr std::size_t MaxKeptFolders = 64;
// mkdtemp's suffix.
constexpr std::size_t SuffixLength = 6;

// The mount a folder belongs to: a mount point inside the scratch folder, bind mounts of the same
// file system included, has another one.
struct MountIdentity {
    unsigned long long Device = 0, MountId = 0;
    bool operator==(const MountIdentity&) const = default;
};

MountIdentity MountOf(int fd) {
    struct statx stx {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &stx) != 0)
        return {};
    MountIdentity id{(static_cast<unsigned long long>(stx.stx_dev_major) << 32) | stx.stx_dev_minor, 0};
    if (stx.stx_mask & STATX_MNT_ID)
        id.MountId = stx.stx_mnt_id;
    return id;
}

// A new handle of its own on `fd`'s folder, read from its first entry.
TDirHandle OpenListing(int fd) {
    TUniqueFd own(openat(fd, ".", OpenFolderFlags));
    DIR* dir = own ? fdopendir(own.Get()) : nullptr;
    if (dir)
        own.Release(); // the listing owns it now
    return TDirHandle(dir);
}

// The next entry of `listing` other than "." and ".."; null at the end (errno 0) or on an error.
const dirent* NextEntry(DIR* listing) {
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry || (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0))
            return entry;
    }
}

// A listing of the folder `name` of `dirFd`, never through a link; null when it cannot be opened
// or belongs to another mount than `mount` (a mount point is neither entered nor removed).
TDirHandle OpenSubfolderListing(int dirFd, const char* name, const MountIdentity& mount) {
    TUniqueFd child(openat(dirFd, name, OpenFolderFlags));
    DIR* listing = child && MountOf(child.Get()) == mount ? fdopendir(child.Get()) : nullptr;
    if (listing)
        child.Release(); // the listing owns it now
    return TDirHandle(listing);
}

bool IsFolderEntry(int dirFd, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat st {};
    return fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Moves folder `name` of `dirFd` to the top of the folder being emptied, under a name of its own.
// Renaming never crosses a mount, and a mount point cannot be renamed.
bool MoveToTop(int dirFd, const char* name, int topFd, unsigned& counter) {
    for (;;) {
        const std::string target = ".deep-" + std::to_string(counter++);
        if (renameat2(dirFd, name, topFd, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
}

struct Frame {
    TDirHandle Listing;
    std::string Name; // in the parent folder; empty for the top
};

// One pass over the tree below `topFd`; `moved` tells whether a subtree was moved to the top,
// which a further pass then takes.
bool EmptyPass(int topFd, const MountIdentity& mount, unsigned& counter, bool& moved) {
    bool complete = true;
    std::vector<Frame> stack;
    stack.push_back({OpenListing(topFd), {}});
    if (!stack.back().Listing)
        return false;
    while (!stack.empty()) {
        DIR* listing = stack.back().Listing.get();
        const int here = dirfd(listing);
        const dirent* entry = NextEntry(listing);
        if (!entry) {
            complete = complete && errno == 0;
            const std::string name = std::move(stack.back().Name);
            stack.pop_back();
            if (!stack.empty() && unlinkat(dirfd(stack.back().Listing.get()), name.c_str(), AT_REMOVEDIR) != 0)
                complete = false;
            continue;
        }
        const char* name = entry->d_name;
        if (!IsFolderEntry(here, *entry)) {
            // Links, FIFOs and devices go as entries: they are never opened.
            if (unlinkat(here, name, 0) != 0)
                complete = false;
            continue;
        }
        if (stack.size() >= MaxOpenDepth) {
            if (MoveToTop(here, name, topFd, counter))
                moved = true;
            else
                complete = false;
            continue;
        }
        TDirHandle child = OpenSubfolderListing(here, name, mount);
        if (!child) {
            complete = false;
            continue;
        }
        stack.push_back({std::move(child), name});
    }
    return complete;
}

// Deletes every entry below `topFd` except the folders, which stay, empty, and are counted in
// `folders`. False when it gave up (a tree deeper than MaxOpenDepth or with more than
// MaxKeptFolders folders, another mount inside, an entry that could not be deleted), leaving the
// rest to EmptyFolderAt.
bool EmptyKeepingFolders(int topFd, const MountIdentity& mount, std::size_t& folders) {
    std::vector<TDirHandle> stack;
    stack.push_back(OpenListing(topFd));
    if (!stack.back())
        return false;
    folders = 0;
    while (!stack.empty()) {
        DIR* listing = stack.back().get();
        const int here = dirfd(listing);
        const dirent* entry = NextEntry(listing);
        if (!entry) {
            if (errno != 0)
                return false;
            stack.pop_back();
            continue;
        }
        const char* name = entry->d_name;
        if (!IsFolderEntry(here, *entry)) {
            if (unlinkat(here, name, 0) != 0)
                return false;
            continue;
        }
        if (stack.size() >= MaxOpenDepth || ++folders > MaxKeptFolders)
            return false;
        TDirHandle child = OpenSubfolderListing(here, name, mount);
        if (!child)
            return false;
        stack.push_back(std::move(child));
    }
    return true;
}

bool SameInode(const struct stat& a, dev_t device, ino_t inode) {
    return a.st_dev == device && a.st_ino == inode;
}

bool LooksLikeScratchName(const std::string& name) {
    const std::string_view prefix(ScratchFolderPrefix);
    return name.size() == prefix.size() + SuffixLength && name.compare(0, prefix.size(), prefix) == 0;
}

// Removes folder `name` of `parentFd` only while that name still leads to the folder held as `fd`.
void RemoveIfStillThere(int parentFd, const std::string& name, int fd) {
    struct stat held {
    }, named{};
    if (fstat(fd, &held) == 0 && fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameInode(named, held.st_dev, held.st_ino))
        unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

} // namespace

namespace {

// Whether a scratch folder's name, and the paths extracted below it, fit after `dir`.
bool RoomForScratchPaths(const std::string& dir) {
    return dir.size() < PATH_MAX / 2;
}

// The user's runtime folder when a scratch folder may go there.
std::optional<std::string> RuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/' || !RoomForScratchPaths(runtime))
        return std::nullopt;
    const TUniqueFd fd(open(runtime, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd || fstat(fd.Get(), &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        return std::nullopt;
    if (RoomToWrite(fd.Get()).Room < DefaultWriteCeiling)
        return std::nullopt;
    return std::string(runtime);
}

} // namespace

std::optional<std::string> SystemTempDir() {
    // TMPDIR is taken as it stands, like the system's own tools take it: a folder it names that
    // does not exist shows when the scratch folder cannot be made in it.
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string dir = fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!RoomForScratchPaths(dir))
        return std::nullopt;
    return dir;
}

std::optional<std::string> ScratchParentDir() {
    const char* chosen = std::getenv("TMPDIR");
    if (!(chosen && *chosen))
        if (std::optional<std::string> runtime = RuntimeDir())
            return runtime;
    return SystemTempDir();
}

std::unique_ptr<TScratchFolder> MakeScratchFolder() {
    const std::optional<std::string> temp = ScratchParentDir();
    if (!temp)
        throw EScratchFolder("Cannot Get Temp Directory");
    std::unique_ptr<TScratchFolder> scratch = TScratchFolder::Create(*temp);
    if (!scratch)
        throw EScratchFolder("Cannot Create Directory {" + JoinPath(*temp, ScratchFolderPrefix) + "XXXXXX}");
    return scratch;
}

bool EmptyFolderAt(int dirFd) {
    const MountIdentity mount = MountOf(dirFd);
    unsigned counter = 0;
    bool complete = true;
    for (bool moved = true; moved;) {
        moved = false;
        complete = EmptyPass(dirFd, mount, counter, moved);
    }
    return complete;
}

bool EmptyFilesAt(int dirFd, std::size_t& keptFolders) {
    if (EmptyKeepingFolders(dirFd, MountOf(dirFd), keptFolders))
        return true;
    keptFolders = 0;
    return EmptyFolderAt(dirFd);
}

void RemoveLeftoverScratchFolders(int tempFd) {
    std::vector<std::string> names;
    if (TDirHandle listing = OpenListing(tempFd)) {
        while (const dirent* entry = readdir(listing.get()))
            if (LooksLikeScratchName(entry->d_name) && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN))
                names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) {
        const TUniqueFd fd(openat(tempFd, name.c_str(), OpenFolderFlags));
        struct stat st {};
        // A run in progress holds the lock for as long as its folder exists.
        if (fd && fstat(fd.Get(), &st) == 0 && st.st_uid == geteuid() && flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            EmptyFolderAt(fd.Get());
            RemoveIfStillThere(tempFd, name, fd.Get());
        }
    }
}

std::unique_ptr<TScratchFolder> TScratchFolder::Create(const std::string& tempDir) {
    TUniqueFd parentFd(open(tempDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd)
        return nullptr;
    RemoveLeftoverScratchFolders(parentFd.Get());
    // A few tries: another window's sweep may take a folder between its making and its locking.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string path = tempDir + (tempDir.back() == '/' ? "" : "/") + ScratchFolderPrefix + "XXXXXX";
        if (!mkdtemp(path.data()))
            break;
        const std::string name = path.substr(path.rfind('/') + 1);
        TUniqueFd fd(openat(parentFd.Get(), name.c_str(), OpenFolderFlags));
        struct stat st {};
        if (fd && flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 && fstat(fd.Get(), &st) == 0 && st.st_nlink > 0 &&
            st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
            std::unique_ptr<TScratchFolder> folder(new TScratchFolder(std::move(parentFd), std::move(fd), path, name));
            // Without /proc the extractor and the finder could only be handed the name, which a
            // swap could redirect.
            struct stat viaHandle {};
            if (stat(folder->HandlePath().c_str(), &viaHandle) == 0 && SameInode(viaHandle, st.st_dev, st.st_ino))
                return folder;
            return nullptr;
        }
    }
    return nullptr;
}

std::unique_ptr<TScratchFolder> TScratchFolder::CreateInside(const std::string& name) const {
    if (mkdirat(FFd.Get(), name.c_str(), 0700) != 0)
        return nullptr;
    TUniqueFd parentFd(fcntl(FFd.Get(), F_DUPFD_CLOEXEC, 0));
    TUniqueFd fd(openat(FFd.Get(), name.c_str(), OpenFolderFlags));
    if (!parentFd || !fd)
        return nullptr;
    return std::unique_ptr<TScratchFolder>(
        new TScratchFolder(std::move(parentFd), std::move(fd), JoinPath(FPath, name), name, this));
}

TScratchFolder::TScratchFolder(TUniqueFd parentFd, TUniqueFd fd, std::string path, std::string name,
                               const TScratchFolder* outer)
    : FOuter(outer), FParentFd(std::move(parentFd)), FFd(std::move(fd)), FPath(std::move(path)), FName(std::move(name)),
      FHandlePath("/proc/self/fd/" + std::to_string(FFd.Get()) + "/.") {
    struct stat st {};
    fstat(FFd.Get(), &st);
    FDevice = st.st_dev;
    FInode = st.st_ino;
}

// Closing the folder's handle, after this, lets the lock go.
TScratchFolder::~TScratchFolder() {
    Empty();
    RemoveIfStillThere(FParentFd.Get(), FName, FFd.Get());
}

TRoomToWrite TScratchFolder::RoomToWrite() const {
    return ::RoomToWrite(FFd.Get());
}

bool TScratchFolder::StillInPlace() const {
    if (FOuter && !FOuter->StillInPlace())
        return false;
    struct stat st {};
    return fstatat(FParentFd.Get(), FName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(st, FDevice, FInode);
}

bool TScratchFolder::Empty() const {
    return EmptyFolderAt(FFd.Get());
}

bool TScratchFolder::EmptyFiles() {
    return EmptyFilesAt(FFd.Get(), FKeptFolders);
}

bool TScratchFolder::RemoveFiles(const std::vector<std::string>& relativePaths, std::size_t foldersMade) {
    FKeptFolders += foldersMade;
    if (FKeptFolders > MaxKeptFolders)
        return false; // the walk that follows removes the files with the tree
    for (const std::string& path : relativePaths)
        if (unlinkat(FFd.Get(), path.c_str(), 0) != 0 && errno != ENOENT)
            return false;
    return true;
}
