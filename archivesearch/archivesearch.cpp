#include "archivesearch.h"

#include "filesearch.h"
#include "folderlisting.h"
#include "inouterror.h"
#include "scratchfolder.h"

#include <cerrno>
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

// Records a folder of this walk; false when the walk has been there already (through a link).
bool TArchiveSearch::MarkVisited(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        return true; // listing it will report why it cannot be entered
    return FVisitedFolders.emplace(st.st_dev, st.st_ino).second;
}

bool TArchiveSearch::SearchTree(const std::string& folder) {
    FVisitedFolders.clear();
    if (!FEvents.MayGoOn())
        return true;
    std::vector<TWalkFolder> pending;
    const bool listed = VisitFolder(folder, pending);
    while (!pending.empty()) {
        TWalkFolder& parent = pending.back();
        if (parent.Next == parent.Subfolders.size()) {
            pending.pop_back();
            continue;
        }
        const std::string subfolder = JoinPath(parent.Path, parent.Subfolders[parent.Next++]);
        if (!FEvents.MayGoOn())
            break;
        VisitFolder(subfolder, pending);
    }
    return listed;
}

// Searches one folder's archives and, with subfolders included, queues its subfolders as the
// listing found them, so the walk never lists a folder again to come back to it. False when the
// folder could not be listed.
bool TArchiveSearch::VisitFolder(const std::string& folder, std::vector<TWalkFolder>& pending) {
    if (!MarkVisited(folder))
        return true;
    TFolderListing listing;
    try {
        listing = ListFolder(folder, FArchiveMask, FSubfolders);
    } catch (const EInOutError& error) {
        if (EndsTheRun(error))
            throw;
        Notify({error.ErrorCode(), error.what(), error.Path().empty() ? folder : error.Path(), true});
        return false;
    }
    if (SearchZipFiles(folder, listing.Archives) && FSubfolders && !listing.Subfolders.empty())
        pending.push_back({folder, std::move(listing.Subfolders), 0});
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
