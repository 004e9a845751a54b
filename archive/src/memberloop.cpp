#include "memberloop.h"

#include "documentkind.h"
#include "documentmembers.h"
#include "extractprogress.h"
#include "memberpath.h"
#include "membersource.h"
#include "noticebook.h"
#include "outputfiles.h"
#include "writebudget.h"

#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <stdio.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// "a/b/c.txt" for a file, "a/b" for a folder entry.
std::string JoinedPath(const TMemberPath& path) {
    std::string joined;
    for (const std::string& folder : path.Folders) {
        if (!joined.empty())
            joined += '/';
        joined += folder;
    }
    if (!path.Leaf.empty() && !joined.empty())
        joined += '/';
    return joined + path.Leaf;
}

// A member that the consumer did not pass by, and what became of it. The source fills in Slot,
// maybe on another thread; a deque never moves it meanwhile.
struct TTaken {
    TMemberInfo Info;
    TMemberAction Action = TMemberAction::Check;
    bool Documents = false;
    std::string Path;  // what Info.Path shows
    std::string File;  // the file's path as written, hidden name included
    TMemberPath Where; // the folders and leaf it is written to
    TUnpackSlot Slot;
};

// Waits for what the source handed to other threads on every way out, so that nothing outlives
// the slots it fills in.
struct TSourceFinish {
    TMemberSource& Source;
    ~TSourceFinish() { Source.Finish(); }
};

class TMemberLoop {
public:
    TMemberLoop(TMemberSource& source, TMemberConsumer& consumer, const TExtractSettings& settings,
                TExtractFolders& folders, TWriteBudget& budget, TExtractProgress& progress, TNoticeBook& notices)
        : FSource(source), FConsumer(consumer), FSettings(settings), FFolders(folders), FBudget(budget),
          FProgress(progress), FNotices(notices) {}

    void Take(const TMemberInfo& member);
    // Tells the consumer what became of the members at the front that are done; with `all`, of
    // every member taken, once the source has finished them.
    void Report(bool all);
    // The reading ended before the last member.
    void Interrupted() { FComplete = false; }
    TExtractResult Result() const;

private:
    TArchiveStatus Plan(TTaken& taken, const TArchiveResult<TMemberPath>& path, bool here);
    TArchiveStatus CheckOnly(TTaken& taken, bool here);
    TArchiveStatus Write(TTaken& taken, TMemberPath where, bool here);
    TArchiveResult<TFolderHandle> Folder(const std::vector<std::string>& pieces);
    bool HideIfDocument(TTaken& taken);
    void Tell(TTaken& taken);

    TMemberSource& FSource;
    TMemberConsumer& FConsumer;
    const TExtractSettings& FSettings;
    TExtractFolders& FFolders;
    std::mutex FFoldersLock; // the inflating threads make the folders of members that Look lets through
    TWriteBudget& FBudget;
    TExtractProgress& FProgress;
    TNoticeBook& FNotices;
    std::deque<TTaken> FTaken;
    std::unordered_set<std::string> FWritten; // the files this extraction set out to write
    int FFiles = 0;
    bool FComplete = true;
};

void TMemberLoop::Take(const TMemberInfo& member) {
    TArchiveResult<TMemberPath> path = MemberOutputPath(member.Name);
    if (path.Ok() && !FSettings.DirNames)
        path.Value().Folders.clear();
    std::string joined = path.Ok() ? JoinedPath(path.Value()) : std::string();
    TMemberInfo info = member;
    info.Path = joined;
    info.Replaces = !member.Folder && !joined.empty() && FWritten.contains(joined);
    const TMemberDecision decision = FConsumer.Consider(info);
    if (decision.Action == TMemberAction::Skip)
        return;
    if (decision.OutcomeFirst)
        Report(true);
    TTaken& taken = FTaken.emplace_back();
    taken.Info = info;
    taken.Action = decision.Action;
    taken.Documents = decision.Documents && !info.Folder &&
                      (decision.Action == TMemberAction::Write || decision.Action == TMemberAction::Look);
    taken.Path = std::move(joined);
    taken.Info.Path = taken.Path;
    if (TArchiveStatus planned = Plan(taken, path, decision.OutcomeFirst); !planned.Ok()) {
        taken.Slot.Result = std::move(planned);
        taken.Slot.Ready = true;
    }
    Report(false);
}

// The checks every member has, in this order: data shared with another member, an unsafe name, a
// path past the system's limits, what keeps its bytes from being unpacked, and the budget.
TArchiveStatus TMemberLoop::Plan(TTaken& taken, const TArchiveResult<TMemberPath>& path, bool here) {
    if (TArchiveStatus own = FSource.OwnData(); !own.Ok())
        return own;
    if (!path.Ok())
        return path.Problem();
    TMemberPath where = path.Value();
    if (taken.Action == TMemberAction::Inner && !where.Leaf.empty())
        where.Leaf.insert(0, 1, '.');
    if (TArchiveStatus fits = CheckPathLimits(where, FSettings.BaseDir.size()); !fits.Ok())
        return fits;
    if (!taken.Info.Folder) {
        if (TArchiveStatus content = FSource.CanUnpack(); !content.Ok())
            return content;
    }
    if (taken.Action == TMemberAction::Check)
        return CheckOnly(taken, here);
    return Write(taken, std::move(where), here);
}

// A member checked without a file gives the notices that writing it would, the budget's too;
// one that holds nothing takes nothing.
TArchiveStatus TMemberLoop::CheckOnly(TTaken& taken, bool here) {
    if (!taken.Info.Folder && taken.Info.Size > 0) {
        // It takes no room, but what the archive would write is bounded all the same.
        if (TArchiveStatus fits = FBudget.FitsCeiling(FBudget.OnDisk(taken.Info.Size)); !fits.Ok())
            return fits;
    }
    FSource.Unpack(std::nullopt, here, taken.Slot);
    return {};
}

TArchiveStatus TMemberLoop::Write(TTaken& taken, TMemberPath where, bool here) {
    TMemberTarget target{.Folder = {},
                         .Leaf = where.Leaf,
                         .File = {},
                         .Budget = &FBudget,
                         .Reservation = {},
                         .Wanted = {},
                         .LookAlong = {},
                         .Head = taken.Documents ? &taken.Slot.Head : nullptr};
    // A member held whole and looked at first is tested in memory: it needs room only when its
    // bytes are let through, and it is the opening of its folder that then fails.
    std::optional<TArchiveProblem> noRoom;
    if (!taken.Info.Folder) {
        const std::uint64_t bytes = FBudget.OnDisk(taken.Info.Size);
        TArchiveResult<TWriteBudget::TReservation> reserved = FBudget.Reserve(bytes);
        // The members in flight hold room, which those that get no file give back once done.
        if (!reserved.Ok() && reserved.Problem().Code == NcScratchFull && FTaken.size() > 1) {
            Report(true);
            reserved = FBudget.Reserve(bytes);
        }
        const bool inMemory = taken.Action == TMemberAction::Look && taken.Info.Whole;
        if (!reserved.Ok() && !(inMemory && reserved.Problem().Code == NcScratchFull))
            return std::move(reserved).Problem();
        if (reserved.Ok())
            target.Reservation = std::move(reserved).Value();
        else
            noRoom = std::move(reserved).Problem();
    }
    taken.File = JoinedPath(where);
    target.File = taken.File;
    if (!taken.Info.Folder)
        FWritten.insert(taken.File);
    taken.Where = where;
    if (noRoom)
        target.Folder = [problem = *noRoom] { return TArchiveResult<TFolderHandle>(problem); };
    else
        target.Folder = [this, folders = std::move(where.Folders)] { return Folder(folders); };
    const bool look = taken.Action == TMemberAction::Look;
    if (taken.Documents)
        // A document is written whatever Look would say of its bytes, which are packed.
        target.Wanted = [&consumer = FConsumer, &info = taken.Info, &slot = taken.Slot, look](std::string_view bytes) {
            slot.Sniffed = true;
            slot.Document = SniffDocument(bytes) != TDocumentKind::None;
            return slot.Document || !look || consumer.Look(info, bytes) != TMemberAction::Check;
        };
    else if (look)
        target.Wanted = [&consumer = FConsumer, &info = taken.Info](std::string_view bytes) {
            return consumer.Look(info, bytes) != TMemberAction::Check;
        };
    if (look)
        target.LookAlong = [&consumer = FConsumer, &info = taken.Info] { return consumer.LookAlong(info); };
    FSource.Unpack(std::move(target), here, taken.Slot);
    return {};
}

TArchiveResult<TFolderHandle> TMemberLoop::Folder(const std::vector<std::string>& pieces) {
    std::lock_guard lock(FFoldersLock);
    return FFolders.Folder(pieces, FBudget);
}

void TMemberLoop::Report(bool all) {
    if (all)
        FSource.Finish();
    while (!FTaken.empty() && FTaken.front().Slot.Ready.load(std::memory_order_acquire)) {
        Tell(FTaken.front());
        FTaken.pop_front();
    }
}

// A member written for the consumer that reads documents is looked at (unless its bytes were
// already) and, when it is a document, given its hidden name: false when it stays as it is.
bool TMemberLoop::HideIfDocument(TTaken& taken) {
    if (!taken.Slot.Sniffed && !MayBeDocument(taken.Slot.Head))
        return false;
    TArchiveResult<TFolderHandle> folder = Folder(taken.Where.Folders);
    if (!folder.Ok())
        return false;
    const int folderFd = folder.Value()->Get();
    const std::string& leaf = taken.Where.Leaf;
    // What streamed is read again, for its end, only when its first bytes may start a document.
    if (!taken.Slot.Sniffed) {
        TUniqueFd file(openat(folderFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        taken.Slot.Document = file && SniffDocumentFile(file.Get()) != TDocumentKind::None;
    }
    if (!taken.Slot.Document || renameat(folderFd, leaf.c_str(), folderFd, ("." + leaf).c_str()) != 0)
        return false;
    taken.File.insert(taken.File.size() - leaf.size(), 1, '.');
    return true;
}

// What a member came to goes to the consumer, and its problem to the notices; a stopped
// extraction tells nothing.
void TMemberLoop::Tell(TTaken& taken) {
    if (FProgress.Stopped())
        return;
    const TArchiveStatus& result = taken.Slot.Result;
    TMemberOutcome outcome;
    outcome.Ok = result.Ok();
    if (!outcome.Ok) {
        FComplete = false;
        if (taken.Slot.EndsReading)
            FNotices.AddGeneral(result.Problem());
        else
            FNotices.Add(std::string(taken.Info.Name), result.Problem());
    }
    outcome.Written = outcome.Ok && !taken.Info.Folder && !taken.Slot.NoFile && taken.Action != TMemberAction::Check;
    std::string places;
    if (outcome.Written) {
        ++FFiles;
        outcome.Document = taken.Documents && HideIfDocument(taken);
        outcome.File = taken.File;
        if (taken.Info.DocumentText) {
            places = taken.File.substr(0, taken.File.size() - taken.Where.Leaf.size()) +
                     TDocumentMembers::PlacesLeaf(taken.Where.Leaf);
            outcome.Places = places;
        }
    }
    FConsumer.Done(taken.Info, outcome);
}

TExtractResult TMemberLoop::Result() const {
    return {.Written = FFiles,
            .BytesWritten = FBudget.Drawn(),
            .FoldersMade = FFolders.Made(),
            .Complete = FComplete && !FProgress.Stopped()};
}

} // namespace

TExtractResult ExtractMembers(TMemberSource& source, TMemberConsumer& consumer, const TExtractSettings& settings,
                              TExtractProgress& progress, TNoticeBook& notices) {
    TArchiveResult<TExtractFolders> folders = TExtractFolders::Open(settings.BaseDir);
    if (!folders.Ok()) {
        notices.AddGeneral(folders.Problem());
        return {};
    }
    TWriteBudget budget(folders.Value().BaseFd(), settings.WriteCeiling, settings.Admission);
    TMemberLoop loop(source, consumer, settings, folders.Value(), budget, progress, notices);
    {
        TSourceFinish finish{source};
        while (!progress.BetweenMembers()) {
            TArchiveResult<const TMemberInfo*> next = source.Next();
            if (!next.Ok()) {
                if (!progress.Stopped())
                    notices.AddGeneral(next.Problem());
                loop.Interrupted();
                break;
            }
            if (next.Value() == nullptr)
                break;
            loop.Take(*next.Value());
        }
    }
    loop.Report(true);
    return loop.Result();
}
