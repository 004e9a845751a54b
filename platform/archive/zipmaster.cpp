/*
 * Opens one archive at a time and extracts from it, passing problems to OnMessage. SetZipFilename
 * takes the archive that ReadAhead opened for the same path, or opens it itself, and Extract works
 * on what that left in FArchive. BeginBatch keeps the inflating threads alive from one archive to
 * the next, which reading ahead needs. Within a batch the order is SetZipFilename, Extract,
 * ReadAhead for the next path, then SetZipFilename with that path.
 */
#include "zipmaster.h"

#include "ziparchive.h"
#include "zipextract.h"
#include "zipnotices.h"
#include "zipprogress.h"
#include "zipreadahead.h"
#include "zipworkers.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace {

// Reading and writing run on the caller's thread; unpacking and writing packed members on these.
constexpr unsigned InflateThreads = 2;
// Packed and unpacked bytes that may wait for or sit in the inflating threads at one time.
constexpr std::size_t InflateByteBudget = 48u << 20;

TZipResult<std::unique_ptr<TZipArchive>> OpenArchive(const std::string& path, std::uint64_t inMemoryLimit) {
    try {
        return TZipArchive::Open(path, inMemoryLimit);
    } catch (const std::bad_alloc&) {
        return TZipProblem{ZnCannotOpen, std::strerror(ENOMEM)};
    }
}

TExtractSettings SettingsOf(const TZipMaster& zip) {
    // The values go to the fields of TExtractSettings by position, so a new order there must be
    // followed here.
    return {zip.ExtrBaseDir(), (zip.ExtrOptions() & ExtrDirNames) != 0, zip.WholeBufferLimit(), zip.WriteCeiling(),
            zip.NestedArchiveMasks()};
}

} // namespace

TZipMaster::TZipMaster() = default;

TZipMaster::~TZipMaster() {
    EndBatch();
}

void TZipMaster::Notify(int code, const std::string& message) const {
    if (OnMessage)
        OnMessage(code, message);
}

void TZipMaster::NotifyArchive(const TZipProblem& problem) const {
    std::string message(ZipNoticeText(problem.Code));
    if (!problem.Detail.empty())
        message += ": " + problem.Detail;
    Notify(problem.Code, message);
}

void TZipMaster::SetZipFilename(const std::string& path) {
    FZipFilename = path;
    FArchive.reset();
    if (FReadAhead && FReadAhead->Path() == path)
        FArchive = FReadAhead->TakeArchive();
    if (!FArchive) {
        // Either another path was read ahead or opening this one failed there. The archive is
        // opened here so that a failure gets its notice.
        FReadAhead.reset();
        TZipResult<std::unique_ptr<TZipArchive>> opened = OpenArchive(path, FWholeBufferLimit);
        // On failure FArchive stays null, and a later Extract returns with zero counts and no
        // further message.
        if (!opened.Ok()) {
            NotifyArchive(opened.Problem());
            return;
        }
        FArchive = std::move(opened).Value();
    }
    // An archive cut short is still read, as far as it goes, and says so.
    if (FArchive->Damage())
        NotifyArchive(*FArchive->Damage());
}

void TZipMaster::BeginBatch() {
    if (!FWorkers)
        FWorkers = std::make_unique<TZipWorkers>(InflateThreads, InflateByteBudget);
}

void TZipMaster::EndBatch() {
    // The read-ahead goes first: its destructor waits on the worker threads through a reference
    // that must still be valid.
    FReadAhead.reset();
    FWorkers.reset();
}

void TZipMaster::ReadAhead(const std::string& path, const TStringList& filters) {
    // Dropping the old read-ahead waits for its jobs, so the new one starts on idle threads.
    // Outside a batch there are no threads and nothing is read ahead.
    FReadAhead.reset();
    if (FWorkers)
        FReadAhead = std::make_unique<TZipReadAhead>(*FWorkers, path, filters, SettingsOf(*this), ReadAheadBudget);
}

void TZipMaster::Extract(const TStringList& filters) {
    FSuccessCount = 0;
    FFoldersMade = 0;
    FBytesWritten = 0;
    FWroteAllListed = false;
    FAborted = false;
    FStoredNames.clear();
    FWrittenFiles.clear();
    // Must come before the reset below, which discards the bytes. A read-ahead whose archive was
    // not taken is dropped here, so ReadAhead for the next archive has to follow Extract.
    TUnpackedMembers readAhead =
        FReadAhead && FReadAhead->ArchiveTaken() ? FReadAhead->TakeUnpacked() : TUnpackedMembers();
    FReadAhead.reset();
    if (!FArchive)
        return;
    // Threads started just for this call are ended by it; those of a running batch are left for
    // the next archive.
    bool ownBatch = !FWorkers;
    BeginBatch();
    TZipNoticeBook notices;
    TExtractProgress progress(OnProgress);
    try {
        TExtractResult result =
            ExtractMembers(*FArchive, filters, SettingsOf(*this), readAhead, *FWorkers, progress, notices);
        FSuccessCount = result.Written;
        FFoldersMade = result.FoldersMade;
        FBytesWritten = result.BytesWritten;
        FWroteAllListed = result.AllWritten;
        FStoredNames = std::move(result.StoredNames);
        FWrittenFiles.reserve(FStoredNames.size());
        for (const auto& [path, storedName] : FStoredNames)
            FWrittenFiles.push_back(path);
    } catch (const std::exception& e) {
        notices.AddGeneral({ZnWriteFailed, e.what()});
    }
    if (ownBatch)
        EndBatch();
    // A stopped extraction keeps its counts but gives none of the gathered notices.
    FAborted = progress.Stopped();
    if (!FAborted)
        notices.Emit(OnMessage);
}

std::string TZipMaster::StoredNameAt(const std::string& relativePath) const {
    auto found = FStoredNames.find(relativePath);
    return found != FStoredNames.end() ? found->second : std::string();
}
