#include "zipmembers.h"

#include "documentkind.h"
#include "extractprogress.h"
#include "inflatepool.h"
#include "membername.h"
#include "ziparchive.h"
#include "zippasswords.h"
#include "zipunpack.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace {

// What a job is counted as beyond its bytes, so that a swarm of tiny members cannot have more
// jobs (each holding its folder open) in flight than descriptors allow.
constexpr std::size_t JobOverhead = 128u << 10;

// Marks the slot done; whatever wrote it before is seen by whoever sees it ready.
void Fill(TUnpackSlot& slot, TArchiveStatus result) {
    slot.Result = std::move(result);
    slot.Ready.store(true, std::memory_order_release);
}

// One member's unpacking from its packed bytes in memory: written to its target, or, without
// one, only checked. The target's reservation goes with the job: kept when the file is written,
// given back when the job is destroyed otherwise.
struct TWholeJob {
    const TZipEntry* Entry;
    TMemberKey Key;
    TPackedBytes Bytes;
    std::optional<TMemberTarget> Target;
    TUnpackSlot* Slot;

    // Never throws, whatever it meets.
    TArchiveStatus Run(const TExtractProgress& progress) noexcept {
        if (progress.Stopped())
            return StoppedProblem();
        try {
            if (!Target)
                return CheckPackedMember(*Entry, Key, Bytes.get());
            TArchiveStatus written =
                WritePackedMember(*Entry, Key, Bytes.get(), Target->Folder, Target->Leaf, Target->Wanted, Slot->NoFile);
            if (written.Ok() && !Slot->NoFile)
                Target->Reservation.Keep();
            return written;
        } catch (const std::bad_alloc&) {
            return TArchiveProblem{NcWriteFailed, std::strerror(ENOMEM)};
        } catch (...) {
            return TArchiveProblem{NcWriteFailed, "unexpected failure"};
        }
    }
};

} // namespace

TZipMembers::TZipMembers(TZipArchive& archive, TInflateJobs& jobs, TExtractProgress& progress,
                         std::uint64_t wholeBufferLimit, TPasswordTrial& passwords)
    : FArchive(archive), FJobs(jobs), FProgress(progress), FWholeBufferLimit(wholeBufferLimit), FPasswords(passwords) {}

TZipMembers::~TZipMembers() {
    Finish();
}

TArchiveResult<const TMemberInfo*> TZipMembers::Next() {
    const std::vector<TZipEntry>& entries = FArchive.Entries();
    if (FNext == entries.size())
        return static_cast<const TMemberInfo*>(nullptr);
    const TZipEntry& entry = entries[FNext];
    FInfo = {.Index = FNext++,
             .StoredName = entry.StoredName(),
             .Name = entry.Name,
             .Path = {},
             .Size = entry.Size,
             .SizeKnown = true,
             .Method = entry.Method,
             .Encrypted = entry.Encrypted(),
             .Folder = IsFolderEntry(entry.Name),
             .Replaces = false,
             .Whole = WayOf(entry) != TWay::Stream};
    return &FInfo;
}

TArchiveStatus TZipMembers::OwnData() const {
    return FArchive.Entries()[FInfo.Index].OwnData();
}

// A member whose method cannot be unpacked has no password tried on it.
TArchiveStatus TZipMembers::CanUnpack() {
    const TZipEntry& entry = FArchive.Entries()[FInfo.Index];
    FKey = TMemberKey();
    if (TArchiveStatus opens = FPasswords.MayOpen(entry); !opens.Ok())
        return opens;
    if (!::CanUnpack(entry.Method))
        return TArchiveProblem{NcUnsupportedMethod, "method " + std::to_string(entry.Method)};
    TArchiveResult<TMemberKey> key = FPasswords.KeyFor(FArchive, entry, FProgress);
    if (!key.Ok())
        return std::move(key).Problem();
    FKey = std::move(key).Value();
    return {};
}

TZipMembers::TWay TZipMembers::WayOf(const TZipEntry& entry) const noexcept {
    // A member claiming more packed bytes than the file holds is streamed, whose reading stops at
    // the end of the file.
    if (!FitsWholeBuffer(entry, FWholeBufferLimit) || entry.PackedSize > FArchive.FileSize())
        return TWay::Stream;
    return entry.Size < TInflateJobs::SmallestJob ? TWay::WholeHere : TWay::WholeOnThreads;
}

void TZipMembers::WaitForClash(std::string_view file) {
    bool clash = FFilesInFlight.contains(std::string(file));
    for (std::size_t slash = file.find('/'); !clash && slash != std::string_view::npos;
         slash = file.find('/', slash + 1))
        clash = FFilesInFlight.contains(std::string(file.substr(0, slash)));
    if (clash) {
        Finish();
        FFilesInFlight.clear();
    }
}

void TZipMembers::Unpack(std::optional<TMemberTarget> target, bool here, TUnpackSlot& slot) {
    const TZipEntry& entry = FArchive.Entries()[FInfo.Index];
    if (target)
        WaitForClash(target->File);
    if (FInfo.Folder) {
        TArchiveStatus made;
        if (target) {
            TArchiveResult<TFolderHandle> folder = target->Folder();
            if (!folder.Ok())
                made = std::move(folder).Problem();
        }
        Fill(slot, std::move(made));
        return;
    }
    if (WayOf(entry) == TWay::Stream)
        Stream(entry, std::move(target), slot);
    else
        UnpackWhole(entry, std::move(target), here, slot);
}

void TZipMembers::Stream(const TZipEntry& entry, std::optional<TMemberTarget> target, TUnpackSlot& slot) {
    if (!target) {
        Fill(slot, CheckStreamedMember(FArchive, entry, FKey, FProgress));
        return;
    }
    if (!entry.Encrypted() && target->LookAlong && !WantedAlong(entry, *target, slot))
        return;
    TArchiveResult<TFolderHandle> folder = target->Folder();
    if (!folder.Ok()) {
        Fill(slot, std::move(folder).Problem());
        return;
    }
    TArchiveStatus streamed = StreamMember(FArchive, entry, FKey, folder.Value(), target->Leaf, FProgress, target->Head,
                                           TMemberTarget::HeadSize);
    if (streamed.Ok())
        target->Reservation.Keep();
    Fill(slot, std::move(streamed));
}

// A member too large to hold whole is looked at as it is read, and read again only when it is to
// be written: true when it is, else its slot is filled. A document (by its first bytes) is written
// to be read as one. Encrypted members are not looked at first: another password may have to be
// tried on them, whose bytes would differ.
bool TZipMembers::WantedAlong(const TZipEntry& entry, const TMemberTarget& target, TUnpackSlot& slot) {
    const std::unique_ptr<TMemberLookAlong> along = target.LookAlong();
    if (!along)
        return true;
    std::string head;
    TArchiveStatus looked =
        ReadMemberPieces(FArchive, entry, FKey, FProgress, [&](const unsigned char* data, std::size_t size) {
            const std::string_view piece(reinterpret_cast<const char*>(data), size);
            if (head.size() < TMemberTarget::HeadSize)
                head.append(piece.substr(0, std::min(size, TMemberTarget::HeadSize - head.size())));
            along->Piece(piece);
            return TArchiveStatus();
        });
    if (!looked.Ok()) {
        Fill(slot, std::move(looked));
        return false;
    }
    if ((target.Head && MayBeDocument(head)) || along->Wanted())
        return true;
    slot.NoFile = true;
    Fill(slot, {});
    return false;
}

// From the packed bytes read now. A member whose file is always written has its folder opened
// here; one that may turn out to need none makes its folders only once its bytes are let through.
void TZipMembers::UnpackWhole(const TZipEntry& entry, std::optional<TMemberTarget> target, bool here,
                              TUnpackSlot& slot) {
    TArchiveResult<TPackedBytes> packed = FArchive.ReadPacked(entry);
    if (!packed.Ok()) {
        Fill(slot, std::move(packed).Problem());
        return;
    }
    if (target && !target->Wanted) {
        TArchiveResult<TFolderHandle> folder = target->Folder();
        if (!folder.Ok()) {
            Fill(slot, std::move(folder).Problem());
            return;
        }
        target->Folder = [opened = std::move(folder).Value()] { return TArchiveResult<TFolderHandle>(opened); };
    }
    const bool onThreads = !here && WayOf(entry) == TWay::WholeOnThreads;
    if (target && onThreads)
        FFilesInFlight.emplace(target->File);
    TWholeJob job{.Entry = &entry,
                  .Key = std::move(FKey),
                  .Bytes = std::move(packed).Value(),
                  .Target = std::move(target),
                  .Slot = &slot};
    if (!onThreads) {
        Fill(slot, job.Run(FProgress));
        return;
    }
    const std::size_t held = entry.Size + entry.PackedSize + JobOverhead;
    FJobs.Submit(
        [job = std::move(job), &progress = FProgress]() mutable noexcept { Fill(*job.Slot, job.Run(progress)); }, held,
        static_cast<std::size_t>(entry.Size));
}

void TZipMembers::Finish() {
    FJobs.Wait([this] { FProgress.During(); });
}
