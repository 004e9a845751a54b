#include "archivesearch.h"

#include "filesearch.h"
#include "folderlisting.h"
#include "inouterror.h"
#include "scratchfolder.h"
#include "uniquefd.h"

#include <cerrno>
#include <fcntl.h>
#include <ranges>
#include <sys/stat.h>

namespace {

// Running out of memory or file handles makes the rest of a run pointless: such a failure ends it
// instead of skipping the one folder.
bool EndsTheRun(const EInOutError& error) {
    const int code = error.ErrorCode();
    return code == EInOutError::CodeFromErrno(EMFILE, TPathKind::Folder) ||
           code == EInOutError::CodeFromErrno(ENFILE, TPathKind::Folder) ||
           code == EInOutError::CodeFromErrno(ENOMEM, TPathKind::Folder);
}

// Open folders a walk keeps, so that each subfolder is opened by its name alone instead of a path
// looked up from the root, which costs as much as the path is deep.
constexpr std::size_t HeldFolderHandles = 32;

std::string FolderPrefix(const std::string& folder) {
    return folder.ends_with('/') ? folder : folder + "/";
}

} // namespace

TArchiveSearch::TArchiveSearch(TSearchEvents& events)
    : FEvents(events), FFirstHitTest([this] { return !FEvents.MayGoOn(); }) {}

TArchiveSearch::~TArchiveSearch() {
    EndRun();
}

void TArchiveSearch::BeginRun() {
    EndRun();
    FNotices.Clear();
    FScratch = MakeScratchFolder();
    FSearcher = std::make_unique<TArchiveSearcher>(
        *FScratch, FFirstHitTest, [this] { return !FEvents.MayGoOn(); },
        [this](int code, const std::string& message, const std::string& inside) {
            Notify({code, message, FArchiveInHand + inside});
        });
}

void TArchiveSearch::EndRun() {
    FSearcher.reset();
    FScratch.reset();
}

bool TArchiveSearch::Run(const std::string& folder) {
    BeginRun();
    bool listed = false;
    try {
        listed = SearchTree(folder);
    } catch (...) {
        EndRun();
        throw;
    }
    EndRun();
    return listed;
}

void TArchiveSearch::SetArchiveMask(std::string mask) {
    FSettings.ArchiveMasks.clear();
    for (const auto piece : std::views::split(mask, ';'))
        if (!piece.empty())
            FSettings.ArchiveMasks.emplace_back(piece.begin(), piece.end());
    FArchiveMask = std::move(mask);
}

std::string TArchiveSearch::ScratchPath() const {
    return FScratch ? FScratch->Path() : std::string();
}

void TArchiveSearch::Notify(const TSearchNotice& notice) {
    FNotices.Add(notice);
    FEvents.Notice(notice);
}

// Records a folder of this walk, by its open handle or, when it could not be opened, by its path;
// false when the walk has been there already (through a link).
bool TArchiveSearch::MarkVisited(int folderFd, const std::string& folder) {
    struct stat st {};
    if ((folderFd >= 0 ? fstat(folderFd, &st) : stat(folder.c_str(), &st)) != 0)
        return true; // the listing, or the open that failed, tells why it cannot be entered
    return FVisitedFolders.emplace(st.st_dev, st.st_ino).second;
}

bool TArchiveSearch::SearchTree(const std::string& folder) {
    FVisitedFolders.clear();
    if (!FEvents.MayGoOn())
        return true;
    std::vector<TWalkFolder> pending;
    const bool listed = VisitFolder(-1, folder, folder, pending);
    while (!pending.empty()) {
        TWalkFolder& parent = pending.back();
        if (parent.Next == parent.Subfolders.size()) {
            pending.pop_back();
            continue;
        }
        const std::string& name = parent.Subfolders[parent.Next++];
        const std::string subfolder = JoinPath(parent.Path, name);
        if (!FEvents.MayGoOn())
            break;
        VisitFolder(parent.Handle.Get(), name, subfolder, pending);
    }
    return listed;
}

// Searches one folder's archives and, with subfolders included, queues its subfolders as the
// listing found them, so the walk never lists a folder again to come back to it. The folder is
// opened as `name` in the open folder `parentFd`, or by its path `folder` when that is -1. False
// when the folder could not be listed.
bool TArchiveSearch::VisitFolder(int parentFd, const std::string& name, const std::string& folder,
                                 std::vector<TWalkFolder>& pending) {
    TUniqueFd folderFd;
    TFolderListing listing;
    try {
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        folderFd.Reset(parentFd >= 0 ? openat(parentFd, name.c_str(), flags) : open(folder.c_str(), flags));
        const int openError = errno;
        if (!MarkVisited(folderFd.Get(), folder))
            return true;
        if (!folderFd)
            throw EInOutError::FromErrno(openError, folder, TPathKind::Folder);
        listing = ListFolder(folderFd.Get(), folder, FArchiveMask, FSubfolders);
    } catch (const EInOutError& error) {
        if (EndsTheRun(error))
            throw;
        Notify({error.ErrorCode(), error.what(), error.Path().empty() ? folder : error.Path(), true});
        return false;
    }
    if (!SearchZipFiles(folder, listing.Archives) || !FSubfolders || listing.Subfolders.empty())
        return true;
    pending.push_back({folder, std::move(folderFd), std::move(listing.Subfolders), 0});
    // A deep tree must not use up the process's file handles: only the deepest levels keep theirs,
    // and the subfolders of a level above them are opened by path.
    if (pending.size() > HeldFolderHandles)
        pending[pending.size() - 1 - HeldFolderHandles].Handle.Reset();
    return true;
}

// False when the run was stopped.
bool TArchiveSearch::SearchZipFiles(const std::string& folder, const TStringList& archives) {
    const std::string prefix = FolderPrefix(folder);
    FEvents.FolderEntered(prefix, archives);
    bool goOn = true;
    for (std::size_t index = 0; index < archives.size(); ++index) {
        if (!FEvents.MayGoOn()) {
            goOn = false;
            break;
        }
        const std::string& archive = archives[index];
        FEvents.ArchiveBegun(prefix, archive);
        FArchiveInHand = prefix + archive;
        const std::string next = index + 1 < archives.size() ? prefix + archives[index + 1] : std::string();
        // Read once as the archive begins: a change while it is searched applies from the next one.
        const TSearchSettings settings = FSettings;
        const TArchiveSearcher::TOutcome outcome = FSearcher->Search(FArchiveInHand, next, settings);
        if (outcome == TArchiveSearcher::TOutcome::Hit) {
            TSearchHit hit = FFirstHitTest.LastHit();
            hit.Folder = prefix;
            hit.Archive = archive;
            hit.Settings = settings;
            FEvents.Hit(hit);
        }
        const bool dropped = outcome == TArchiveSearcher::TOutcome::Dropped;
        FEvents.ArchiveDone(dropped);
        if (dropped) {
            goOn = false;
            break;
        }
    }
    FEvents.FolderDone();
    return goOn && FEvents.MayGoOn();
}
