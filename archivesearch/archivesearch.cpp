#include "archivesearch.h"

#include "archivesearcher.h"
#include "filesearch.h"
#include "folderlisting.h"
#include "inouterror.h"
#include "namemask.h"
#include "noticecodes.h"
#include "readahead.h"
#include "scratchfolder.h"
#include "uniquefd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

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

TArchiveSearch::TArchiveSearch(TSearchEvents& events) : FEvents(events) {}

TArchiveSearch::~TArchiveSearch() {
    EndRun();
}

void TArchiveSearch::BeginRun() {
    EndRun();
    FNotices.Clear();
    FSomeUntested = false;
    FStopped = false;
    FPdfHelperMissingTold = false;
    FPlaceLookedAt = {};
    FScratch = MakeScratchFolder();
    FLanes = std::make_unique<TSearchLanes>(*FScratch, SearchLaneCount(), FListMatches);
}

void TArchiveSearch::EndRun() {
    FLanes.reset();
    FReports.clear();
    FArchivesQueued = 0;
    FFolderOpen = false;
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
    TStringList masks;
    for (const std::string_view piece : MaskPieces(mask))
        masks.emplace_back(piece);
    Change(FSettings.ArchiveMasks, std::move(masks));
    FArchiveMask = std::move(mask);
}

// The settings of the moment, made once for each change.
const TSharedSettings& TArchiveSearch::SharedSettings() {
    if (!FShared || FSharedVersion != FSettingsVersion) {
        FShared = std::make_shared<const TSearchSettings>(FSettings);
        FSharedVersion = FSettingsVersion;
    }
    return FShared;
}

std::string TArchiveSearch::ScratchPath() const {
    return FScratch ? FScratch->Path() : std::string();
}

void TArchiveSearch::Notify(const TSearchNotice& notice) {
    // Every PDF would tell it again: once says it all.
    if (notice.Code == NcPdfHelperMissing && std::exchange(FPdfHelperMissingTold, true))
        return;
    if (notice.Code == NcScratchFull || notice.Code == NcDiskFull)
        FSomeUntested = true;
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

// The walk runs ahead of what is told, handing the archives to the lanes as it finds them; it
// never asks MayGoOn itself, and ends once a stop was told.
bool TArchiveSearch::SearchTree(const std::string& folder) {
    FVisitedFolders.clear();
    FNextOrder = 0;
    FLocked.clear();
    if (!GoesOn())
        return true;
    std::vector<TWalkFolder> pending;
    const bool listed = VisitFolder(-1, folder, folder, pending, false);
    while (!pending.empty() && !FStopped) {
        TWalkFolder& parent = pending.back();
        if (parent.Next == parent.Subfolders.size()) {
            pending.pop_back();
            continue;
        }
        const std::string& name = parent.Subfolders[parent.Next++];
        VisitFolder(parent.Handle.Get(), name, JoinPath(parent.Path, name), pending, true);
    }
    TellReady(0, 0);
    LookThatScratchStays(true);
    return listed;
}

void TArchiveSearch::SearchArchives(const std::vector<TArchivePlace>& archives) {
    FLocked.clear();
    if (!GoesOn())
        return;
    for (std::size_t first = 0; first < archives.size() && !FStopped;) {
        TStringList names;
        std::vector<std::uint64_t> orders;
        std::size_t next = first;
        for (; next < archives.size() && archives[next].Folder == archives[first].Folder; ++next) {
            names.push_back(archives[next].Archive);
            orders.push_back(archives[next].Order);
        }
        QueueArchives(archives[first].Folder, names, orders, first > 0);
        first = next;
    }
    TellReady(0, 0);
    LookThatScratchStays(true);
}

// Queues one folder's archives and, with subfolders included, queues its subfolders as the
// listing found them, so the walk never lists a folder again to come back to it. The folder is
// opened as `name` in the open folder `parentFd`, or by its path `folder` when that is -1. False
// when the folder could not be listed. `asksFirst`: MayGoOn is asked before its reports are told,
// as it is before every subfolder.
bool TArchiveSearch::VisitFolder(int parentFd, const std::string& name, const std::string& folder,
                                 std::vector<TWalkFolder>& pending, bool asksFirst) {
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
        Queue({.Kind = TReport::TKind::Notice,
               .AsksFirst = asksFirst,
               .Problem = {error.ErrorCode(), error.what(), error.Path().empty() ? folder : error.Path(), true}});
        return false;
    }
    std::vector<std::uint64_t> orders(listing.Archives.size());
    for (std::uint64_t& order : orders)
        order = FNextOrder++;
    QueueArchives(folder, listing.Archives, orders, asksFirst);
    if (FStopped || !FSubfolders || listing.Subfolders.empty())
        return true;
    pending.push_back({folder, std::move(folderFd), std::move(listing.Subfolders), 0});
    // A deep tree must not use up the process's file handles: only the deepest levels keep theirs,
    // and the subfolders of a level above them are opened by path.
    if (pending.size() > HeldFolderHandles)
        pending[pending.size() - 1 - HeldFolderHandles].Handle.Reset();
    return true;
}

// Hands the folder's archives to the lanes, each with the settings of the moment: TellArchive
// searches it again if they change before it is begun.
void TArchiveSearch::QueueArchives(const std::string& folder, const TStringList& archives,
                                   const std::vector<std::uint64_t>& orders, bool asksFirst) {
    const std::string prefix = FolderPrefix(folder);
    Queue({.Kind = TReport::TKind::FolderEntered, .AsksFirst = asksFirst, .Folder = prefix, .Archives = archives});
    // Handed over a batch at a time, a quarter of what may run ahead of the telling: a hand-over
    // costs a lock that the lanes want too.
    const std::size_t ahead = MaxArchivesAhead(), batch = std::max<std::size_t>(ahead / 4, 1);
    for (std::size_t next = 0; next < archives.size();) {
        TellReady(ahead - batch, MaxReportsAhead);
        if (FStopped)
            return;
        const std::size_t count = std::min(batch, archives.size() - next);
        std::vector<std::string> paths;
        for (std::size_t i = next; i < next + count; ++i)
            paths.push_back(prefix + archives[i]);
        // With few lanes, a disk that must be waited for is read while they unpack.
        if (FLanes->MaxLanes() <= FewLanes)
            for (const std::string& path : paths)
                ReadAhead(path, ReadAheadMost);
        // The events told as the batch is queued may change the settings it was handed over with.
        const std::uint64_t version = FSettingsVersion;
        std::vector<TSearchLanes::TJobRef> jobs = FLanes->Submit(std::move(paths), SharedSettings());
        for (std::size_t i = 0; i < count; ++i, ++next)
            Queue({.Kind = TReport::TKind::Archive,
                   .Folder = prefix,
                   .Archive = archives[next],
                   .Order = orders[next],
                   .Job = std::move(jobs[i]),
                   .SettingsVersion = version});
    }
    Queue({.Kind = TReport::TKind::FolderDone});
}

// Queues a report and tells what is ready; after a stop, nothing is queued.
void TArchiveSearch::Queue(TReport report) {
    if (FStopped)
        return;
    if (report.Kind == TReport::TKind::Archive)
        ++FArchivesQueued;
    FReports.push_back(std::move(report));
    TellReady(MaxArchivesAhead(), MaxReportsAhead);
}

// A listing of every matching line may hold megabytes until it is told: a run that lists keeps
// fewer archives done ahead of the telling.
std::size_t TArchiveSearch::MaxArchivesAhead() const {
    return (FListMatches ? 1 : 16) * static_cast<std::size_t>(FLanes->MaxLanes());
}

// Asks the events whether the run goes on; a no stops it where the telling is.
bool TArchiveSearch::GoesOn() {
    if (!FStopped && !FEvents.MayGoOn())
        Stop();
    return !FStopped;
}

// Ends the run where the telling is. The archive begun is finished when its outcome is known or
// arrives within StopGrace: a result the lanes have found is never thrown away, and an archive in
// hand that has little left to do is not wasted. One still working after that is dropped. Every
// archive waiting is dropped, the folder is done with, and nothing after it is told.
void TArchiveSearch::Stop() {
    FStopped = true;
    const bool inHand = !FReports.empty() && FReports.front().Kind == TReport::TKind::Archive && FReports.front().Begun;
    const bool finished = inHand && FinishInHand(FReports.front());
    FLanes->Stop();
    if (inHand && !finished)
        FEvents.ArchiveDone(true);
    if (FFolderOpen) {
        FFolderOpen = false;
        FEvents.FolderDone();
    }
    FReports.clear();
    FArchivesQueued = 0;
}

// Tells the reports at the front for as long as they are ready, and waits for the archive at the
// front while more than `archivesLeft` archives, or more than `reportsLeft` reports, are queued.
void TArchiveSearch::TellReady(std::size_t archivesLeft, std::size_t reportsLeft) {
    while (!FReports.empty() && !FStopped) {
        TReport& front = FReports.front();
        if (front.AsksFirst && !GoesOn())
            return;
        front.AsksFirst = false;
        switch (front.Kind) {
        case TReport::TKind::FolderEntered:
            FFolderOpen = true;
            FEvents.FolderEntered(front.Folder, front.Archives);
            FReports.pop_front();
            break;
        case TReport::TKind::FolderDone:
            FReports.pop_front();
            FFolderOpen = false;
            FEvents.FolderDone();
            GoesOn();
            break;
        case TReport::TKind::Notice:
            Notify(front.Problem);
            FReports.pop_front();
            break;
        case TReport::TKind::Archive:
            if (!TellArchive(front, FArchivesQueued > archivesLeft || FReports.size() > reportsLeft))
                return;
            FReports.pop_front();
            --FArchivesQueued;
            break;
        }
    }
}

// Waits at most StopGrace for the archive begun to be done, telling its notices, and tells what
// it came to; false when it is not done by then or was dropped, and nothing is told of the outcome.
bool TArchiveSearch::FinishInHand(TReport& report) {
    std::vector<TSearchNotice> notices;
    const bool done = FLanes->WaitFor(*report.Job, StopGrace, report.NoticesSeen, notices);
    for (const TSearchNotice& notice : notices)
        Notify(notice);
    if (!done || FLanes->Outcome(*report.Job) == TLevelOutcome::Dropped)
        return false;
    TellOutcome(report);
    return true;
}

// Tells the hit, if the archive done is one, and that it is done.
void TArchiveSearch::TellOutcome(const TReport& report) {
    if (FLanes->Outcome(*report.Job) == TLevelOutcome::Hit) {
        TSearchHit hit = FLanes->TakeHit(*report.Job);
        hit.Folder = report.Folder;
        hit.Archive = report.Archive;
        hit.Settings = report.Job->SharedSettings();
        hit.Order = report.Order;
        FEvents.Hit(hit);
    } else if (report.Locked) {
        FLocked.push_back({report.Folder, report.Archive, report.Order});
    }
    FEvents.ArchiveDone(false);
}

// Tells what became of the archive at the front once it is done; false when it is not done yet
// and `wait` is false, or when the run was stopped meanwhile (Stop then tells the archive's end).
// Before it is begun MayGoOn is asked, and while it works, as often as its extraction would ask;
// its notices are told as they come.
bool TArchiveSearch::TellArchive(TReport& report, bool wait) {
    if (!report.Begun) {
        if (!GoesOn())
            return false;
        FEvents.ArchiveBegun(report.Folder, report.Archive);
        report.Begun = true;
        // The events may have changed the settings: the archive is searched with those it begins with.
        if (report.SettingsVersion != FSettingsVersion) {
            report.Job = FLanes->Redo(report.Job, SharedSettings());
            report.SettingsVersion = FSettingsVersion;
        }
    }
    std::vector<TSearchNotice> notices;
    for (;;) {
        if (!GoesOn())
            return false;
        const bool done = FLanes->WaitFor(*report.Job, wait ? EventInterval : std::chrono::milliseconds(0),
                                          report.NoticesSeen, notices);
        for (const TSearchNotice& notice : notices) {
            report.Locked = report.Locked || PasswordMayOpen(notice.Code);
            Notify(notice);
        }
        notices.clear();
        if (done)
            break;
        if (!wait)
            return false;
    }
    if (FLanes->Outcome(*report.Job) == TLevelOutcome::Dropped) {
        Stop();
        return false;
    }
    LookThatScratchStays(false);
    TellOutcome(report);
    return true;
}

void TArchiveSearch::LookThatScratchStays(bool now) {
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - FPlaceLookedAt < PlaceLookInterval)
        return;
    FPlaceLookedAt = time;
    if (!FScratch->StillInPlace())
        throw EScratchFolderMoved();
}
