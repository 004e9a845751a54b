#pragma once

#include "extractorsharing.h"
#include "extractsettings.h"
#include "uniquefd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

// No scratch folder could be made; the message says why ("Cannot Get Temp Directory", "Cannot
// Create Directory {…}").
class EScratchFolder : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's temporary folder (TMPDIR when set, else /tmp) without a trailing "/" (except the
// root), whether or not it exists; nothing when its path is too long to hold a scratch folder.
std::optional<std::string> SystemTempDir();

// The private folder one search run extracts into: "GLTemp" and a unique suffix inside the
// temporary folder, made exclusively with mode 0700 and held open for the whole run. Everything
// below it is reached through that handle, never through its name, so renaming the folder or
// putting a link in its place cannot redirect the run. The handle also carries a lock that tells a
// folder in use from one left behind by a run that crashed.
class TScratchFolder {
public:
    // Makes a new scratch folder in `tempDir`, first removing the leftovers of this user's crashed
    // runs there. Null when none can be made.
    static std::unique_ptr<TScratchFolder> Create(const std::string& tempDir);
    // Makes a new private folder `name` inside this one, which works like a scratch folder of its
    // own (for one of several archives searched at once) and counts as moved when this one is.
    // Null when it cannot be made, with errno saying why. Must not outlive this.
    std::unique_ptr<TScratchFolder> CreateInside(const std::string& name) const;
    // Empties and removes the folder when it is still where it was made.
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // Where the folder was made, for messages.
    const std::string& Path() const { return FPath; }
    // A path that resolves through the held handle ("/proc/self/fd/N/."): what the extractor and
    // the file finder are given. It ends in "." so that a component which refuses to follow a link
    // at the end of a path still goes through the handle's.
    const std::string& HandlePath() const { return FHandlePath; }
    // What may be written into the folder's file system (the budget's RoomToWrite).
    TRoomToWrite RoomToWrite() const;
    // False once the name the folder was made under leads to something else.
    bool StillInPlace() const;
    // Deletes everything below the folder. Returns false when something could not be deleted.
    bool Empty() const;
    // Deletes every file below the folder and keeps its subfolders, empty, for the next archive,
    // whose members often go to the same folders: making and removing a folder costs the file
    // system a block (and, with discard, a device round trip) each time. Returns false when
    // something could not be deleted.
    bool EmptyFiles();
    // Deletes the files that one archive's extraction wrote, named by their paths below the folder
    // and known to be all it left there, keeping the folders as EmptyFiles does but without
    // listing any; `foldersMade` is how many folders that extraction made. False when a file
    // could not be deleted or when the folders kept are now more than EmptyFiles would keep: the
    // caller then calls EmptyFiles.
    bool RemoveFiles(const std::vector<std::string>& relativePaths, std::size_t foldersMade);

private:
    TScratchFolder(TUniqueFd parentFd, TUniqueFd fd, std::string path, std::string name,
                   const TScratchFolder* outer = nullptr);

    const TScratchFolder* FOuter; // the folder this one was made inside, if any
    TUniqueFd FParentFd;          // the temporary folder, or the outer folder
    TUniqueFd FFd;                // declared after FParentFd: closed first
    std::string FPath, FName, FHandlePath;
    dev_t FDevice;
    ino_t FInode;
    std::size_t FKeptFolders = 0; // folders below, kept empty between archives
};

// Where scratch folders go: TMPDIR when it is set, as the user chose it. Otherwise the user's
// runtime folder (XDG_RUNTIME_DIR), which is private and usually in memory, so that extracted text
// never reaches a disk and is read back fastest, when it is a folder of this user's that no one
// else may enter and it has room for all that one archive may write; /tmp when not. Nothing when
// the path is too long to hold a scratch folder.
std::optional<std::string> ScratchParentDir();

// A new scratch folder in ScratchParentDir() (TScratchFolder::Create); throws EScratchFolder when
// none can be made.
std::unique_ptr<TScratchFolder> MakeScratchFolder();

// Deletes everything below the open folder `dirFd` without following a link or leaving its mount:
// links, FIFOs and other special files are deleted as entries, never opened; a mount point is
// neither entered nor removed. Works at any depth with a bounded number of open handles. Returns
// false when something could not be deleted.
bool EmptyFolderAt(int dirFd);

// Like EmptyFolderAt, but keeps a small tree of folders (empty) in place, counted in `keptFolders`;
// a deep or large one, or one that holds a mount, is emptied by EmptyFolderAt.
bool EmptyFilesAt(int dirFd, std::size_t& keptFolders);

// Removes, inside the open folder `tempFd`, the scratch folders that this user's runs left behind:
// those whose lock no running run holds. Folders of other users and folders in use stay.
void RemoveLeftoverScratchFolders(int tempFd);

// The prefix every scratch folder's name starts with.
inline constexpr const char* ScratchFolderPrefix = "GLTemp";
