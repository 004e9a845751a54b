#include "zipextract.h"

#include "extractprogress.h"
#include "inflatepool.h"
#include "noticebook.h"
#include "outputfiles.h"
#include "ziparchive.h"
#include "zipfilechoice.h"
#include "zipfirstfile.h"
#include "zipunpack.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>

namespace {

// What a job is counted as beyond its bytes, so that a swarm of tiny members cannot have more
// jobs (each holding its folder open) in flight than descriptors allow.
constexpr std::size_t JobOverhead = 128u << 10;

// One member that fits the filters, and what became of it. A job on the inflating threads fills in
// Result later; it is read only once every job has ended.
struct TOutcome {
    const TZipEntry* Entry;
    TArchiveStatus Result;
    std::string RelativePath; // where the file goes below the extraction folder
    bool MadeWay = false;     // with FirstFileOnly, its file was removed for one found before it
    bool NoFile = false;      // sifted out: its bytes cannot hold the text looked for
};

// Waits for the workers on every way out, so that no job outlives what it writes to.
struct TWorkersDrain {
    TInflateJobs& Workers;
    TExtractProgress& Progress;
    ~TWorkersDrain() {
        Workers.Wait([this] { Progress.During(); });
    }
};

std::string JoinedPath(const std::vector<std::string>& folders, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i)
        (path += folders[i]) += '/';
    return path;
}

// The files handed to the workers in this extraction. A member whose file, or one of whose
// folders, is already being written waits until that is done, so that a later member with the
// same name overwrites an earlier one and never runs alongside it.
class TPendingFiles {
public:
    TPendingFiles(TInflateJobs& workers, TExtractProgress& progress) : FWorkers(workers), FProgress(progress) {}

    void WaitForClash(const TMemberPath& path) {
        bool clash = FPaths.contains(JoinedPath(path.Folders, path.Folders.size()) + path.Leaf);
        for (std::size_t depth = 1; !clash && depth <= path.Folders.size(); ++depth) {
            std::string folder = JoinedPath(path.Folders, depth);
            folder.pop_back();
            clash = FPaths.contains(folder);
        }
        if (clash) {
            FWorkers.Wait([this] { FProgress.During(); });
            FPaths.clear();
        }
    }
    void Add(const TMemberPath& path) { FPaths.insert(JoinedPath(path.Folders, path.Folders.size()) + path.Leaf); }

private:
    TInflateJobs& FWorkers;
    TExtractProgress& FProgress;
    std::unordered_set<std::string> FPaths;
};

// One member's writing, from its packed bytes in memory; without a folder, only its check. The
// member's budget reservation goes with the job: kept when the file is written, given back when the
// job is destroyed otherwise.
struct TWriteJob {
    const TZipEntry* Entry;
    TPackedBytes Bytes;
    TFolderOpener Folder;
    std::string Leaf;
    const TTextTest* MayHoldText; // null unless the member is sifted
    bool* NoFile;                 // set when it was sifted out
    TWriteBudget::TReservation Reservation;

    // Never throws, whatever it meets.
    TArchiveStatus Run(const TExtractProgress& progress) noexcept {
        if (progress.Stopped())
            return StoppedProblem();
        try {
            if (!Folder)
                return CheckPackedMember(*Entry, Bytes.get());
            TArchiveStatus written = WritePackedMember(*Entry, Bytes.get(), Folder, Leaf, MayHoldText, *NoFile);
            if (written.Ok() && !*NoFile)
                Reservation.Keep();
            return written;
        } catch (const std::bad_alloc&) {
            return TArchiveProblem{NcWriteFailed, std::strerror(ENOMEM)};
        } catch (...) {
            return TArchiveProblem{NcWriteFailed, "unexpected failure"};
        }
    }
};

// Writes the members that the planner let through, each the way its plan says: folders made,
// small members written here, large ones streamed here, the rest handed to the inflating threads.
class TMemberWriter {
public:
    TMemberWriter(TZipArchive& archive, TExtractFolders& folders, TWriteBudget& budget, const TTextTest& mayHoldText,
                  TInflateJobs& workers, TExtractProgress& progress)
        : FArchive(archive), FFolders(folders), FBudget(budget), FMayHoldText(mayHoldText), FWorkers(workers),
          FProgress(progress), FPending(workers, progress) {}

    // Sets outcome.Result now, or from a worker before the workers are next waited for.
    void Write(TMemberPlan plan, TOutcome& outcome) {
        if (!plan.File) {
            Check(std::move(plan), outcome);
            return;
        }
        FPending.WaitForClash(plan.Path);
        // A member that may turn out not to need its file makes its folders only if it does.
        if (plan.Sifted) {
            TFolderOpener later = [this, folders = plan.Path.Folders] { return Folder(folders); };
            WriteWhole(std::move(plan), std::move(later), outcome);
            return;
        }
        TArchiveResult<TFolderHandle> folder = Folder(plan.Path.Folders);
        if (!folder.Ok()) {
            outcome.Result = std::move(folder).Problem();
            return;
        }
        switch (plan.Way) {
        case TWriteWay::Folder:
            return;
        case TWriteWay::Stream:
            outcome.Result = StreamMember(FArchive, *outcome.Entry, folder.Value(), plan.Path.Leaf, FProgress);
            if (outcome.Result.Ok())
                plan.Reservation.Keep();
            return;
        case TWriteWay::WholeHere:
        case TWriteWay::WholeOnThreads:
            WriteWhole(
                std::move(plan), [opened = std::move(folder).Value()] { return TArchiveResult<TFolderHandle>(opened); },
                outcome);
            return;
        }
    }

private:
    // The folders below the extraction folder, made as needed; the inflating threads may ask too.
    TArchiveResult<TFolderHandle> Folder(const std::vector<std::string>& pieces) {
        std::lock_guard lock(FFoldersLock);
        return FFolders.Folder(pieces, FBudget);
    }

    // A member without a file is unpacked and checked the way its file would be written; a folder
    // entry needs nothing.
    void Check(TMemberPlan plan, TOutcome& outcome) {
        switch (plan.Way) {
        case TWriteWay::Folder:
            return;
        case TWriteWay::Stream:
            outcome.Result = CheckStreamedMember(FArchive, *outcome.Entry, FProgress);
            return;
        case TWriteWay::WholeHere:
        case TWriteWay::WholeOnThreads:
            WriteWhole(std::move(plan), nullptr, outcome);
            return;
        }
    }

    // From the packed bytes read now; only checked without a folder.
    void WriteWhole(TMemberPlan plan, TFolderOpener folder, TOutcome& outcome) {
        const TZipEntry& entry = *outcome.Entry;
        TArchiveResult<TPackedBytes> packed = FArchive.ReadPacked(entry);
        if (!packed.Ok()) {
            outcome.Result = std::move(packed).Problem();
            return;
        }
        TWriteJob job{.Entry = &entry,
                      .Bytes = std::move(packed).Value(),
                      .Folder = std::move(folder),
                      .Leaf = plan.Path.Leaf,
                      .MayHoldText = plan.Sifted && FMayHoldText ? &FMayHoldText : nullptr,
                      .NoFile = &outcome.NoFile,
                      .Reservation = std::move(plan.Reservation)};
        const std::size_t held = entry.Size + entry.PackedSize + JobOverhead;
        if (plan.Way == TWriteWay::WholeHere) {
            outcome.Result = job.Run(FProgress);
            return;
        }
        if (job.Folder)
            FPending.Add(plan.Path);
        auto run = [&outcome, &progress = FProgress, job = std::move(job)]() mutable noexcept {
            outcome.Result = job.Run(progress);
        };
        FWorkers.Submit(std::move(run), held);
    }

    TZipArchive& FArchive;
    TExtractFolders& FFolders;
    TWriteBudget& FBudget;
    std::mutex FFoldersLock;
    const TTextTest& FMayHoldText;
    TInflateJobs& FWorkers;
    TExtractProgress& FProgress;
    TPendingFiles FPending;
};

// What the outcomes add up to; the problems go to `notices`, unless the extraction was stopped.
TExtractResult Summarize(const std::deque<TOutcome>& outcomes, const TExtractProgress& progress, TNoticeBook& notices) {
    TExtractResult result;
    result.AllWritten = !progress.Stopped();
    for (const TOutcome& outcome : outcomes) {
        result.AllWritten = result.AllWritten && outcome.Result.Ok();
        if (outcome.MadeWay)
            continue;
        if (outcome.Result.Ok()) {
            if (!IsFolderEntry(outcome.Entry->Name) && !outcome.NoFile) {
                ++result.Written;
                result.StoredNames[outcome.RelativePath] = outcome.Entry->Name;
            }
        } else if (!progress.Stopped()) {
            notices.Add(outcome.Entry->Name, outcome.Result.Problem());
        }
    }
    return result;
}

} // namespace

TExtractResult ExtractMembers(TZipArchive& archive, const TStringList& filters, const TExtractSettings& settings,
                              TInflateJobs& workers, TExtractProgress& progress, TNoticeBook& notices) {
    TArchiveResult<TExtractFolders> folders = TExtractFolders::Open(settings.BaseDir);
    if (!folders.Ok()) {
        notices.AddGeneral(folders.Problem());
        return {};
    }
    TWriteBudget budget(folders.Value().BaseFd(), settings.WriteCeiling, settings.Admission);
    const TMemberPlanner planner(filters, settings, archive.FileSize(), budget);
    // Workers fill in outcomes already handed out while more are added: a deque never moves them.
    std::deque<TOutcome> outcomes;
    // Members that may go without a file need to know which files are written already.
    TWrittenPaths written(settings.SkipEmptyMembers || settings.MayHoldText);
    TFirstFile first;
    bool madeWayRemoved = true;
    {
        TMemberWriter writer(archive, folders.Value(), budget, settings.MayHoldText, workers, progress);
        TWorkersDrain drain{workers, progress};
        for (const TZipEntry& entry : archive.Entries()) {
            if (progress.BetweenMembers())
                break;
            if (!planner.Wanted(entry))
                continue;
            TOutcome& outcome = outcomes.emplace_back(TOutcome{&entry, {}, {}});
            TArchiveResult<TMemberPlan> plan = planner.Plan(entry);
            if (!plan.Ok()) {
                outcome.Result = std::move(plan).Problem();
                continue;
            }
            TMemberPlan& chosen = plan.Value();
            std::string relative = JoinedPath(chosen.Path.Folders, chosen.Path.Folders.size()) + chosen.Path.Leaf;
            if (!chosen.File && !chosen.Path.Leaf.empty() && written.Contains(relative)) {
                if (TArchiveStatus given = GiveFile(chosen, budget); !given.Ok()) {
                    outcome.Result = std::move(given).Problem();
                    continue;
                }
            }
            // With FirstFileOnly, the path of a member that fits the filters and is written now.
            std::optional<TMemberPath> firstCandidate;
            if (settings.FirstFileOnly && chosen.File) {
                const bool fits = planner.FitsFilters(entry);
                if (FirstFileTakes(chosen, fits, first) && fits)
                    firstCandidate = chosen.Path;
            }
            const bool noFile = !chosen.File;
            // A check on the inflating threads fills in its outcome later.
            const bool doneHere = chosen.Way != TWriteWay::WholeOnThreads;
            if (!noFile) {
                // A member that replaces a file written before must write its own, whatever it holds.
                if (written.Contains(relative))
                    chosen.Sifted = false;
                if (!chosen.Path.Leaf.empty())
                    written.Add(relative);
                outcome.RelativePath = std::move(relative);
            }
            writer.Write(std::move(chosen), outcome);
            if (firstCandidate && outcome.Result.Ok()) {
                if (auto madeWay = first.Keep(*firstCandidate, outcomes.size() - 1, folders.Value().BaseFd())) {
                    outcomes[madeWay->Member].MadeWay = true;
                    madeWayRemoved = madeWayRemoved && madeWay->Removed;
                }
            }
            // A member checked without a file is done with; only its problem is worth keeping.
            if (doneHere && (noFile || outcome.NoFile) && outcome.Result.Ok())
                outcomes.pop_back();
        }
    }
    TExtractResult result = Summarize(outcomes, progress, notices);
    // A file that could not make way would be found with the kept one.
    result.AllWritten = result.AllWritten && madeWayRemoved;
    result.FoldersMade = folders.Value().Made();
    result.BytesWritten = budget.Drawn();
    return result;
}
