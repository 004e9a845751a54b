#include "zipextract.h"

#include "ziparchive.h"
#include "zipmembername.h"
#include "zipnotices.h"
#include "zipoutput.h"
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
};

// Waits for the workers on every way out, so that no job outlives what it writes to.
struct TWorkersDrain {
    TZipWorkers& Workers;
    ~TWorkersDrain() { Workers.Wait(); }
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
    explicit TPendingFiles(TZipWorkers& workers) : FWorkers(workers) {}

    void WaitForClash(const TMemberPath& path) {
        bool clash = FPaths.contains(JoinedPath(path.Folders, path.Folders.size()) + path.Leaf);
        for (std::size_t depth = 1; !clash && depth <= path.Folders.size(); ++depth) {
            std::string folder = JoinedPath(path.Folders, depth);
            folder.pop_back();
            clash = FPaths.contains(folder);
        }
        if (clash) {
            FWorkers.Wait();
            FPaths.clear();
        }
    }
    void Add(const TMemberPath& path) { FPaths.insert(JoinedPath(path.Folders, path.Folders.size()) + path.Leaf); }

private:
    TZipWorkers& FWorkers;
    std::unordered_set<std::string> FPaths;
};

// A worker's job: never throws, whatever it meets.
TMemberResult WritePackedSafely(const TZipEntry& entry, const TPackedBytes& packed, const TFolderHandle& folder,
                                const std::string& leaf) noexcept {
    try {
        return WritePackedMember(entry, packed.get(), folder, leaf);
    } catch (const std::bad_alloc&) {
        return TMemberProblem{ZnWriteFailed, std::strerror(ENOMEM)};
    } catch (...) {
        return TMemberProblem{ZnWriteFailed, "unexpected failure"};
    }
}

} // namespace

int ExtractMembers(TZipArchive& archive, const TStringList& filters, const TExtractSettings& settings,
                   TZipWorkers& workers, TZipNoticeBook& notices) {
    TExtractFolders folders(settings.BaseDir);
    if (folders.Error() != 0) {
        notices.AddGeneral(ZnFolderUnusable, settings.BaseDir + ": " + std::strerror(folders.Error()));
        return 0;
    }
    // Workers fill in outcomes already handed out while more are added: a deque never moves them.
    std::deque<TOutcome> outcomes;
    TPendingFiles pending(workers);
    {
        TWorkersDrain drain{workers};
        for (const TZipEntry& entry : archive.Entries()) {
            if (!MemberFitsFilters(entry.Name, filters))
                continue;
            TOutcome& outcome = outcomes.emplace_back(TOutcome{&entry, std::nullopt});
            std::optional<TMemberPath> path = MemberOutputPath(entry.Name);
            if (!path) {
                outcome.Result = TMemberProblem{ZnUnsafeName, {}};
                continue;
            }
            if (!settings.DirNames)
                path->Folders.clear();
            bool folderEntry = path->Leaf.empty();
            if (!folderEntry && entry.Encrypted) {
                outcome.Result = TMemberProblem{ZnEncrypted, {}};
                continue;
            }
            if (!folderEntry && !CanUnpack(entry.Method)) {
                outcome.Result = TMemberProblem{ZnUnsupportedMethod, "method " + std::to_string(entry.Method)};
                continue;
            }
            pending.WaitForClash(*path);
            int error = 0;
            TFolderHandle folder = folders.Folder(path->Folders, error);
            if (!folder) {
                outcome.Result = WriteProblem(error);
                continue;
            }
            if (folderEntry)
                continue;
            // A packed size beyond the file's end is a lie that libzip's reading copes with.
            if (!FitsWholeBuffer(entry, settings.WholeBufferLimit) || entry.PackedSize > archive.FileSize()) {
                outcome.Result = StreamMember(archive, entry, folder, path->Leaf);
                continue;
            }
            TPackedBytes packed;
            std::string readError;
            if (!archive.ReadPacked(entry, packed, readError)) {
                outcome.Result = TMemberProblem{ZnDataError, readError};
                continue;
            }
            pending.Add(*path);
            std::size_t held = entry.PackedSize + entry.Size + JobOverhead;
            workers.Submit(
                [&outcome, packed = std::move(packed), folder = std::move(folder), leaf = std::move(path->Leaf)] {
                    outcome.Result = WritePackedSafely(*outcome.Entry, packed, folder, leaf);
                },
                held);
        }
    }
    int written = 0;
    for (const TOutcome& outcome : outcomes) {
        if (!outcome.Result)
            written += IsFolderEntry(outcome.Entry->Name) ? 0 : 1;
        else
            notices.Add(outcome.Result->Code, outcome.Entry->Name, outcome.Result->Detail);
    }
    return written;
}
