#include "libarchivemembers.h"

#include "extractprogress.h"
#include "libarchivereader.h"
#include "membername.h"
#include "zipunpack.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t WriteChunk = 256u << 10;
// What a member that writes more than it declared draws from the budget at a time.
constexpr std::uint64_t ExtraReservation = 1u << 20;

// Reads the member to its end piece by piece, handing each piece to `take`, which returns a status;
// a stop asked of `progress` ends it.
template <class Take> TArchiveStatus ReadPieces(TLibarchiveReader& archive, TExtractProgress& progress, Take take) {
    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(WriteChunk);
    for (;;) {
        if (progress.During())
            return StoppedProblem();
        TArchiveResult<std::size_t> got = archive.Read(chunk.get(), WriteChunk);
        if (!got.Ok())
            return std::move(got).Problem();
        if (got.Value() == 0)
            return {};
        if (TArchiveStatus taken = take(chunk.get(), got.Value()); !taken.Ok())
            return taken;
    }
}

// The member's bytes read to their end without a file: the reading alone shows a damaged member.
TArchiveStatus ReadThrough(TLibarchiveReader& archive, TExtractProgress& progress) {
    return ReadPieces(archive, progress, [](const unsigned char*, std::size_t) { return TArchiveStatus(); });
}

// The member's bytes written to its target, drawn from the budget beyond its reservation as they come.
TArchiveStatus WriteMember(TLibarchiveReader& archive, TMemberTarget& target, std::uint64_t declared,
                           TExtractProgress& progress) {
    TArchiveResult<TFolderHandle> folder = target.Folder();
    if (!folder.Ok())
        return std::move(folder).Problem();
    TArchiveResult<TOutputFile> created = TOutputFile::Create(folder.Value(), target.Leaf);
    if (!created.Ok())
        return std::move(created).Problem();
    TWriteBudget& budget = *target.Budget;
    std::vector<TWriteBudget::TReservation> reservations;
    reservations.push_back(std::move(target.Reservation));
    std::uint64_t reserved = budget.OnDisk(declared);
    std::uint64_t written = 0;
    std::string* const head = target.Head;
    const TArchiveStatus read = ReadPieces(archive, progress, [&](const unsigned char* piece, std::size_t size) {
        if (head && head->size() < TMemberTarget::HeadSize)
            head->append(reinterpret_cast<const char*>(piece), std::min(size, TMemberTarget::HeadSize - head->size()));
        written += size;
        while (written > reserved) {
            TArchiveResult<TWriteBudget::TReservation> more = budget.Reserve(ExtraReservation);
            if (!more.Ok())
                return TArchiveStatus(std::move(more).Problem());
            reservations.push_back(std::move(more).Value());
            reserved += ExtraReservation;
        }
        return created.Value().Write(piece, size);
    });
    if (!read.Ok())
        return read;
    if (TArchiveStatus committed = created.Value().Commit(); !committed.Ok())
        return committed;
    for (TWriteBudget::TReservation& kept : reservations)
        kept.Keep();
    return {};
}

} // namespace

TLibarchiveMembers::TLibarchiveMembers(TLibarchiveReader& archive, TExtractProgress& progress)
    : FArchive(archive), FProgress(progress) {
    FArchive.SetProgress(&FProgress);
}

TArchiveResult<const TMemberInfo*> TLibarchiveMembers::Next() {
    for (;; ++FIndex) {
        TArchiveResult<const TLibarchiveEntry*> next = FArchive.Next();
        if (!next.Ok())
            return std::move(next).Problem();
        if (next.Value() == nullptr)
            return static_cast<const TMemberInfo*>(nullptr);
        const TLibarchiveEntry& member = *next.Value();
        if (member.Kind == TLibarchiveEntry::TKind::Other)
            continue;
        FName = member.Name;
        // A folder entry is known by its kind, whatever its name ends with.
        const bool folder = member.Kind == TLibarchiveEntry::TKind::Folder;
        if (folder && !IsFolderEntry(FName))
            FName += '/';
        FInfo = {.Index = FIndex++,
                 .StoredName = FName,
                 .Name = FName,
                 .Path = {},
                 .Size = member.Size,
                 .SizeKnown = member.SizeExact,
                 .Method = 0,
                 .Encrypted = member.Encrypted,
                 .Folder = folder,
                 .Replaces = false,
                 .Whole = false};
        return &FInfo;
    }
}

// libarchive decrypts none of the kinds it reads for us (encrypted ZIPs are ours).
TArchiveStatus TLibarchiveMembers::CanUnpack() {
    if (FInfo.Encrypted)
        return TArchiveProblem{NcEncryptionUnsupported, {}};
    return {};
}

void TLibarchiveMembers::Unpack(std::optional<TMemberTarget> target, bool, TUnpackSlot& slot) {
    TArchiveStatus result;
    if (FInfo.Folder) {
        if (target) {
            TArchiveResult<TFolderHandle> folder = target->Folder();
            if (!folder.Ok())
                result = std::move(folder).Problem();
        }
    } else {
        result = target ? WriteMember(FArchive, *target, FInfo.Size, FProgress) : ReadThrough(FArchive, FProgress);
        slot.EndsReading = !result.Ok() && FArchive.Ended();
    }
    slot.Result = std::move(result);
    slot.Ready = true;
}
