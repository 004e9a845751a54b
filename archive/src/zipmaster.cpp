#include "zipmaster.h"

#include "archivesniff.h"
#include "documentkind.h"
#include "documentmembers.h"
#include "extractprogress.h"
#include "inflatepool.h"
#include "libarchivemembers.h"
#include "libarchivereader.h"
#include "memberloop.h"
#include "membername.h"
#include "noticebook.h"
#include "plainfile.h"
#include "readermemory.h"
#include "ziparchive.h"
#include "zipmembers.h"
#include "zippasswords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string_view>
#include <utility>

namespace {

TArchiveResult<std::unique_ptr<unsigned char[]>> ReadImage(const TPlainFile& file) {
    try {
        return ReadWholeFile(file);
    } catch (const std::bad_alloc&) {
        return TArchiveProblem{NcCannotOpen, std::strerror(ENOMEM)};
    }
}

TArchiveResult<std::unique_ptr<TZipArchive>> OpenArchive(TPlainFile file, std::unique_ptr<unsigned char[]> image,
                                                         const TMemoryAsk& takeMemory) {
    try {
        return TZipArchive::Open(std::move(file), std::move(image), takeMemory);
    } catch (const std::bad_alloc&) {
        return TArchiveProblem{NcCannotOpen, std::strerror(ENOMEM)};
    }
}

// What reading the archive through libarchive takes, as its headers declare it.
TArchiveResult<std::optional<std::uint64_t>> ReaderMemoryOf(const TPlainFile& file, const TUnpackBounds& bounds) {
    try {
        return LibarchiveReaderMemory(file.Fd.Get(), file.Size, bounds);
    } catch (const std::bad_alloc&) {
        return TArchiveProblem{NcCannotOpen, std::strerror(ENOMEM)};
    }
}

TArchiveResult<std::unique_ptr<TLibarchiveReader>> OpenOther(TArchiveResult<TPlainFile> file,
                                                             const TUnpackBounds& bounds, TArchiveAdmission* admission,
                                                             const TMemoryAsk& takeMemory) {
    if (!file.Ok())
        return std::move(file).Problem();
    std::function<bool()> growthIsOwn;
    if (admission)
        growthIsOwn = [admission] { return admission->GrowthIsOwn(); };
    try {
        return TLibarchiveReader::Open(std::move(file).Value(), bounds, std::move(growthIsOwn), takeMemory);
    } catch (const std::bad_alloc&) {
        return TArchiveProblem{NcCannotOpen, std::strerror(ENOMEM)};
    }
}

TExtractSettings SettingsOf(const TZipMaster& zip) {
    return {.BaseDir = zip.ExtrBaseDir(),
            .DirNames = (zip.ExtrOptions() & ExtrDirNames) != 0,
            .WriteCeiling = zip.WriteCeiling(),
            .Admission = zip.Sharing().Admission};
}

// Writes the members that fit a list of name filters.
class TFilterConsumer final : public TMemberConsumer {
public:
    explicit TFilterConsumer(const TStringList& filters) : FFilters(filters) {}
    TMemberDecision Consider(const TMemberInfo& member) override {
        return {MemberFitsFilters(member.Name, FFilters) ? TMemberAction::Write : TMemberAction::Skip};
    }

private:
    const TStringList& FFilters;
};

} // namespace

TZipMaster::TZipMaster() : FDocument(TDocumentKind::None) {}

TZipMaster::~TZipMaster() {
    EndBatch();
}

void TZipMaster::Notify(int code, const std::string& message) const {
    if (OnMessage)
        OnMessage(code, message);
}

void TZipMaster::NotifyArchive(const TArchiveProblem& problem) const {
    std::string message(NoticeText(problem.Code));
    if (!problem.Detail.empty())
        message += ": " + problem.Detail;
    Notify(problem.Code, message);
}

void TZipMaster::SetZipFilename(const std::string& path) {
    FZipFilename = path;
    FArchive.reset();
    ReleaseOther();
    FOtherNamed = false;
    FDocument = TDocumentKind::None;
    FPdf.Reset();
    // One open and, for a small archive, one read serve both the look at what it is and our reader.
    TArchiveResult<TPlainFile> file = OpenPlainFile(path);
    if (!file.Ok()) {
        OpenOtherUnlessBroken(path, std::move(file).Problem());
        return;
    }
    const std::uint64_t size = file.Value().Size;
    // A PDF is no archive: its text is read by its helper, through its file.
    if (IsPdfFile(file.Value().Fd.Get())) {
        FDocument = TDocumentKind::Pdf;
        FPdf = std::move(file.Value().Fd);
        return;
    }
    std::unique_ptr<unsigned char[]> image;
    TArchiveAdmission* const admission = FSharing.Admission;
    // An archive is held whole when it is small, which is one read for all its members; a larger
    // one reads its members one by one: memory freed in blocks of many MiB goes back to the system
    // and is faulted in again for the next, which costs more than the reads.
    if (size <= std::min({FWholeBufferLimit, FSharing.MemberBufferLimit, ImageLimit})) {
        if (admission && !admission->TakeMemory(size))
            return;
        TArchiveResult<std::unique_ptr<unsigned char[]>> read = ReadImage(file.Value());
        if (!read.Ok()) {
            NotifyArchive(read.Problem());
            return;
        }
        image = std::move(read).Value();
    }
    const bool other =
        image ? HasOtherArchiveSignature(std::string_view(reinterpret_cast<const char*>(image.get()), size))
              : HasOtherArchiveSignature(file.Value().Fd.Get());
    if (other) {
        OpenOtherArchive(path, std::nullopt);
        return;
    }
    TMemoryAsk takeMemory;
    if (admission)
        takeMemory = [admission](std::uint64_t bytes) { return admission->TakeMemory(bytes); };
    TArchiveResult<std::unique_ptr<TZipArchive>> opened =
        OpenArchive(std::move(file).Value(), std::move(image), takeMemory);
    if (!opened.Ok()) {
        OpenOtherUnlessBroken(path, std::move(opened).Problem());
        return;
    }
    FArchive = std::move(opened).Value();
    // An archive cut short is still read, as far as it goes, and says so.
    if (FArchive->Damage())
        NotifyArchive(*FArchive->Damage());
    FDocument = DocumentKindOf(*FArchive);
}

// What our reader finds not to be a ZIP (an empty file too) may still be one of libarchive's kinds,
// some of which have no signature at the start (an old tar); any other problem is told.
void TZipMaster::OpenOtherUnlessBroken(const std::string& path, TArchiveProblem problem) {
    if (problem.Code == NcNotAnArchive)
        OpenOtherArchive(path, std::move(problem));
    else
        NotifyArchive(problem);
}

void TZipMaster::OpenOtherArchive(const std::string& path, std::optional<TArchiveProblem> asZip) {
    TArchiveResult<std::unique_ptr<TLibarchiveReader>> opened = AdmitAndOpenOther(path);
    if (opened.Ok()) {
        FOther = std::move(opened).Value();
        FOtherNamed = FOther != nullptr;
        return;
    }
    // A file that neither reader knows is told as the ZIP reader saw it ("the file is empty").
    NotifyArchive(asZip && opened.Problem().Code == NcNotAnArchive ? *asZip : opened.Problem());
}

// Opens the archive for libarchive once the admission has granted what reading it takes: the
// memory its headers declare, or a read alone when they cannot tell. Null, with no problem, when
// the admission turns it away.
TArchiveResult<std::unique_ptr<TLibarchiveReader>> TZipMaster::AdmitAndOpenOther(const std::string& path) {
    TArchiveResult<TPlainFile> file = OpenPlainFile(path);
    TArchiveAdmission* const admission = FSharing.Admission;
    if (file.Ok() && admission) {
        TArchiveResult<std::optional<std::uint64_t>> memory = ReaderMemoryOf(file.Value(), FUnpackBounds);
        if (!memory.Ok())
            return std::move(memory).Problem();
        if (!(memory.Value() ? admission->TakeMemory(*memory.Value()) : admission->ReadAlone()))
            return std::unique_ptr<TLibarchiveReader>();
        if (memory.Value())
            FOtherMemory.push_back(*memory.Value());
    }
    TMemoryAsk takeMemory;
    if (admission)
        takeMemory = [this, admission](std::uint64_t bytes) {
            if (!admission->TakeMemory(bytes))
                return false;
            FOtherMemory.push_back(bytes);
            return true;
        };
    TArchiveResult<std::unique_ptr<TLibarchiveReader>> opened =
        OpenOther(std::move(file), FUnpackBounds, admission, takeMemory);
    if (!opened.Ok() || !opened.Value())
        ReleaseOther();
    return opened;
}

// The reader is done with: what it was granted goes back to the archive in hand, whose other
// archives inside it may take it again.
void TZipMaster::ReleaseOther() {
    FOther.reset();
    if (FSharing.Admission)
        for (const std::uint64_t bytes : FOtherMemory)
            FSharing.Admission->GiveMemoryBack(bytes);
    FOtherMemory.clear();
}

void TZipMaster::BeginBatch() {
    if (FWorkers)
        return;
    FWorkers = FSharing.Pool ? std::make_unique<TInflateJobs>(*FSharing.Pool)
                             : std::make_unique<TInflateJobs>(FSharing.InflateThreads, FSharing.InflateByteBudget);
}

void TZipMaster::EndBatch() {
    FWorkers.reset();
}

void TZipMaster::Extract(const TStringList& filters) {
    TFilterConsumer consumer(filters);
    Extract(consumer);
}

void TZipMaster::Extract(TMemberConsumer& consumer) {
    FSuccessCount = 0;
    FFoldersMade = 0;
    FBytesWritten = 0;
    FComplete = false;
    FAborted = false;
    FPasswordTriesMade = 0;
    if (!FOtherNamed && !FArchive && !FPdf)
        return;
    TNoticeBook notices;
    TExtractProgress progress(OnProgress);
    try {
        if (FDocument != TDocumentKind::None)
            ExtractDocument(consumer, notices, progress);
        else if (FOtherNamed)
            ExtractOther(consumer, notices, progress);
        else
            ExtractZip(consumer, notices, progress);
    } catch (const std::exception& e) {
        notices.AddGeneral({NcWriteFailed, e.what()});
    }
    FAborted = progress.Stopped();
    if (!FAborted)
        notices.Emit(OnMessage);
}

void TZipMaster::Take(const TExtractResult& result) {
    FSuccessCount = result.Written;
    FFoldersMade = result.FoldersMade;
    FBytesWritten = result.BytesWritten;
    FComplete = result.Complete;
}

void TZipMaster::ExtractZip(TMemberConsumer& consumer, TNoticeBook& notices, TExtractProgress& progress) {
    const bool ownBatch = !FWorkers;
    BeginBatch();
    try {
        TPasswordTrial passwords(FPasswords, FPasswordTries);
        TZipMembers members(*FArchive, *FWorkers, progress, std::min(FWholeBufferLimit, FSharing.MemberBufferLimit),
                            passwords);
        Take(ExtractMembers(members, consumer, SettingsOf(*this), progress, notices));
        FPasswordTriesMade = passwords.TriesMade();
    } catch (...) {
        if (ownBatch)
            EndBatch();
        throw;
    }
    if (ownBatch)
        EndBatch();
}

// The archive streams, and is read once: its reader is done with after an Extract, and a second
// Extract of it opens it anew.
void TZipMaster::ExtractOther(TMemberConsumer& consumer, TNoticeBook& notices, TExtractProgress& progress) {
    if (!FOther) {
        TArchiveResult<std::unique_ptr<TLibarchiveReader>> reopened = AdmitAndOpenOther(FZipFilename);
        if (!reopened.Ok() || !reopened.Value())
            return; // told when the archive was named
        FOther = std::move(reopened).Value();
    }
    {
        TLibarchiveMembers members(*FOther, progress, std::min(FWholeBufferLimit, FSharing.MemberBufferLimit));
        Take(ExtractMembers(members, consumer, SettingsOf(*this), progress, notices));
    }
    ReleaseOther();
}

void TZipMaster::ExtractDocument(TMemberConsumer& consumer, TNoticeBook& notices, TExtractProgress& progress) {
    std::unique_ptr<TDocumentMembers> members =
        FPdf ? std::make_unique<TDocumentMembers>(FPdf.Get(), FPdfHelper, progress)
             : std::make_unique<TDocumentMembers>(FDocument, *FArchive, progress, FSharing.Admission);
    Take(ExtractMembers(*members, consumer, SettingsOf(*this), progress, notices));
}
