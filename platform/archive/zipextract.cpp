#include "zipextract.h"

#include "ziparchive.h"
#include "zipbudget.h"
#include "zipmembername.h"
#include "zipnotices.h"
#include "zipoutput.h"
#include "zipprogress.h"
#include "zipunpack.h"
#include "zipworkers.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <new>
#include <unordered_set>

namespace {

// What a job is counted as beyond its bytes, so that a swarm of tiny members cannot have more
// jobs (each holding its folder open) in flight than descriptors allow.
constexpr std::size_t JobOverhead = 128u << 10;

struct TOutcome {
    const TZipEntry* Entry;
    TMemberResult Result;
    std::string RelativePath; // where the file goes below the extraction folder
};

// Waits for the workers on every way out, so that no job outlives what it writes to.
struct TWorkersDrain {
    TZipWorkers& Workers;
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
    TPendingFiles(TZipWorkers& workers, TExtractProgress& progress) : FWorkers(workers), FProgress(progress) {}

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
    TZipWorkers& FWorkers;
    TExtractProgress& FProgress;
    std::unordered_set<std::string> FPaths;
};

// One member's writing, from its bytes in memory: packed, or unpacked when read ahead.
struct TWriteJob {
    const TZipEntry* Entry;
    TPackedBytes Bytes;
    bool Unpacked;
    TFolderHandle Folder;
    std::string Leaf;

    // Never throws, whatever it meets.
    TMemberResult Run(const TExtractProgress& progress) const noexcept {
        if (progress.Stopped())
            return StoppedProblem();
        try {
            return Unpacked ? WriteUnpackedMember(*Entry, Bytes.get(), Folder, Leaf)
                            : WritePackedMember(*Entry, Bytes.get(), Folder, Leaf);
        } catch (const std::bad_alloc&) {
            return TMemberProblem{ZnWriteFailed, std::strerror(ENOMEM)};
        } catch (...) {
            return TMemberProblem{ZnWriteFailed, "unexpected failure"};
        }
    }
};

TPackedBytes TakeReadAhead(TUnpackedMembers& readAhead, std::uint64_t index) {
    auto found = readAhead.find(index);
    if (found == readAhead.end())
        return nullptr;
    TPackedBytes bytes = std::move(found->second);
    readAhead.erase(found);
    return bytes;
}

} // namespace

TExtractResult ExtractMembers(TZipArchive& archive, const TStringList& filters, const TExtractSettings& settings,
                              TUnpackedMembers& readAhead, TZipWorkers& workers, TExtractProgress& progress,
                              TZipNoticeBook& notices) {
    TExtractFolders folders(settings.BaseDir);
    if (folders.Error() != 0) {
        notices.AddGeneral(ZnFolderUnusable, settings.BaseDir + ": " + std::strerror(folders.Error()));
        return {};
    }
    TWriteBudget budget(folders.BaseFd(), settings.WriteCeiling);
    // Workers fill in outcomes already handed out while more are added: a deque never moves them.
    std::deque<TOutcome> outcomes;
    TPendingFiles pending(workers, progress);
    {
        TWorkersDrain drain{workers, progress};
        for (const TZipEntry& entry : archive.Entries()) {
            if (progress.BetweenMembers())
                break;
            if (!MemberFitsFilters(entry.Name, filters))
                continue;
            TOutcome& outcome = outcomes.emplace_back(TOutcome{&entry, std::nullopt, {}});
            if (!entry.SharedData.empty()) {
                outcome.Result = TMemberProblem{ZnSharedData, entry.SharedData};
                continue;
            }
            std::optional<TMemberPath> path = MemberOutputPath(entry.Name);
            if (path && !settings.DirNames)
                path->Folders.clear();
            if (!path || !FitsPathLimits(*path, settings.BaseDir.size())) {
                outcome.Result = TMemberProblem{ZnUnsafeName, {}};
                continue;
            }
            bool folderEntry = path->Leaf.empty();
            if (!folderEntry && entry.Encrypted) {
                outcome.Result = TMemberProblem{ZnEncrypted, {}};
                continue;
            }
            if (!folderEntry && !CanUnpack(entry.Method)) {
                outcome.Result = TMemberProblem{ZnUnsupportedMethod, "method " + std::to_string(entry.Method)};
                continue;
            }
            if (!folderEntry && !budget.Take(entry.Size)) {
                outcome.Result = TMemberProblem{ZnTooLarge, "one archive may write " +
                                                                std::to_string(budget.Limit() >> 20) + " MiB"};
                continue;
            }
            outcome.RelativePath = JoinedPath(path->Folders, path->Folders.size()) + path->Leaf;
            pending.WaitForClash(*path);
            int error = 0;
            TFolderHandle folder = folders.Folder(path->Folders, error);
            if (!folder) {
                outcome.Result = WriteProblem(error);
                budget.GiveBack(folderEntry ? 0 : entry.Size);
                continue;
            }
            if (folderEntry)
                continue;
            // A packed size beyond the file's end is a lie that libzip's reading copes with.
            if (!FitsWholeBuffer(entry, settings.WholeBufferLimit) || entry.PackedSize > archive.FileSize()) {
                outcome.Result = StreamMember(archive, entry, folder, path->Leaf, progress);
                if (outcome.Result)
                    budget.GiveBack(entry.Size); // its file is gone
                continue;
            }
            TWriteJob job{&entry, TakeReadAhead(readAhead, entry.Index), true, std::move(folder), path->Leaf};
            std::size_t held = entry.Size + JobOverhead;
            if (!job.Bytes) {
                std::string readError;
                if (!archive.ReadPacked(entry, job.Bytes, readError)) {
                    outcome.Result = TMemberProblem{ZnDataError, readError};
                    budget.GiveBack(entry.Size);
                    continue;
                }
                job.Unpacked = false;
                held += entry.PackedSize;
            }
            if (entry.Size < TZipWorkers::SmallestJob) {
                outcome.Result = job.Run(progress);
                if (outcome.Result)
                    budget.GiveBack(entry.Size);
                continue;
            }
            pending.Add(*path);
            workers.Submit(
                [&outcome, &budget, &progress, job = std::move(job)] {
                    outcome.Result = job.Run(progress);
                    if (outcome.Result)
                        budget.GiveBack(outcome.Entry->Size);
                },
                held);
        }
    }
    TExtractResult result;
    result.FoldersMade = folders.Made();
    result.AllWritten = !progress.Stopped();
    for (const TOutcome& outcome : outcomes) {
        result.AllWritten = result.AllWritten && !outcome.Result;
        if (!outcome.Result) {
            if (!IsFolderEntry(outcome.Entry->Name)) {
                ++result.Written;
                result.StoredNames[outcome.RelativePath] = outcome.Entry->Name;
            }
        } else if (!outcome.Result->Stopped) {
            notices.Add(outcome.Result->Code, outcome.Entry->Name, outcome.Result->Detail);
        }
    }
    return result;
}
