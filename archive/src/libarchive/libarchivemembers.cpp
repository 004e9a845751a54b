#include "libarchivemembers.h"

#include "extractprogress.h"
#include "libarchivereader.h"
#include "membername.h"
#include "zipunpack.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t WriteChunk = 256u << 10;
// What a member that writes more than it declared draws from the budget at a time.
constexpr std::uint64_t ExtraReservation = 1u << 20;

// Reads a member's bytes from `read` to their end piece by piece, handing each piece to `take`,
// which returns a status; a stop asked of `progress` ends it.
template <class Read, class Take> TArchiveStatus ReadPieces(Read read, TExtractProgress& progress, Take take) {
    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(WriteChunk);
    for (;;) {
        if (progress.During())
            return StoppedProblem();
        TArchiveResult<std::size_t> got = read(chunk.get(), WriteChunk);
        if (!got.Ok())
            return std::move(got).Problem();
        if (got.Value() == 0)
            return {};
        if (TArchiveStatus taken = take(chunk.get(), got.Value()); !taken.Ok())
            return taken;
    }
}

// The member's bytes read to their end without a file: the reading alone shows a damaged member.
template <class Read> TArchiveStatus ReadThrough(Read read, TExtractProgress& progress) {
    return ReadPieces(read, progress, [](const unsigned char*, std::size_t) { return TArchiveStatus(); });
}

// The member's bytes written to its target, drawn from the budget beyond its reservation as they come.
template <class Read>
TArchiveStatus WriteMember(Read read, TMemberTarget& target, std::uint64_t declared, TExtractProgress& progress) {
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
    const TArchiveStatus copied = ReadPieces(read, progress, [&](const unsigned char* piece, std::size_t size) {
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
    if (!copied.Ok())
        return copied;
    if (TArchiveStatus committed = created.Value().Commit(); !committed.Ok())
        return committed;
    for (TWriteBudget::TReservation& kept : reservations)
        kept.Keep();
    return {};
}

// The member's bytes, held whole: exactly `size` of them. Nothing, with nothing lost, when the
// archive gives more than it declared: what was read is then in `bytes`, to be written with the rest.
template <class Read>
TArchiveResult<bool> ReadWhole(Read read, std::uint64_t size, std::string& bytes, TExtractProgress& progress) {
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (progress.During())
            return StoppedProblem();
        TArchiveResult<std::size_t> got = read(bytes.data() + filled, bytes.size() - filled);
        if (!got.Ok())
            return std::move(got).Problem();
        filled += got.Value();
        if (got.Value() == 0 || filled > size)
            break;
    }
    bytes.resize(filled);
    return filled <= size;
}

// A member held whole, written when its bytes are wanted: a look that turns them down leaves it
// without a file, and its folders unmade.
template <class Read>
TArchiveStatus UnpackWhole(Read read, TMemberTarget& target, std::uint64_t declared, TUnpackSlot& slot,
                           TExtractProgress& progress) {
    std::string bytes;
    TArchiveResult<bool> whole = ReadWhole(read, declared, bytes, progress);
    if (!whole.Ok())
        return std::move(whole).Problem();
    if (whole.Value() && !target.Wanted(bytes)) {
        slot.NoFile = true;
        return {};
    }
    std::size_t given = 0;
    const auto readHeldFirst = [&](void* buffer, std::size_t capacity) -> TArchiveResult<std::size_t> {
        if (given == bytes.size())
            return read(buffer, capacity);
        const std::size_t piece = std::min(capacity, bytes.size() - given);
        std::memcpy(buffer, bytes.data() + given, piece);
        given += piece;
        return piece;
    };
    return WriteMember(readHeldFirst, target, declared, progress);
}

} // namespace

TLibarchiveMembers::TLibarchiveMembers(TLibarchiveReader& archive, TExtractProgress& progress, std::uint64_t holdLimit)
    : FArchive(archive), FProgress(progress), FHoldLimit(holdLimit), FLinkedBytes(archive) {
    FArchive.SetProgress(&FProgress);
}

TLibarchiveMembers::~TLibarchiveMembers() = default;

const TMemberInfo* TLibarchiveMembers::Give(std::string name, std::uint64_t size, bool sizeKnown, bool folder,
                                            bool encrypted) {
    FName = std::move(name);
    // A folder entry is known by its kind, whatever its name ends with.
    if (folder && !IsFolderEntry(FName))
        FName += '/';
    FInfo = {.Index = FIndex++,
             .StoredName = FName,
             .Name = FName,
             .Path = {},
             .Size = size,
             .SizeKnown = sizeKnown,
             .Method = 0,
             .Encrypted = encrypted,
             .Folder = folder,
             .Replaces = false,
             .Whole = !folder && sizeKnown && size <= FHoldLimit};
    return &FInfo;
}

const TMemberInfo* TLibarchiveMembers::GiveLinked(THardLinks::TName linked) {
    const std::uint64_t size = linked.Size;
    std::string name = linked.Name;
    FLinked = std::move(linked);
    return Give(std::move(name), size, true, false, false);
}

TArchiveResult<const TMemberInfo*> TLibarchiveMembers::Next() {
    FLinked.reset();
    for (;;) {
        if (!FLinksDue.empty()) {
            THardLinks::TName due = std::move(FLinksDue.front());
            FLinksDue.pop_front();
            return GiveLinked(std::move(due));
        }
        TArchiveResult<const TLibarchiveEntry*> next = FArchive.Next();
        if (!next.Ok())
            return std::move(next).Problem();
        if (next.Value() == nullptr) {
            // The names whose file's bytes never came hold nothing.
            if (FLinks)
                for (THardLinks::TName& waiting : FLinks->Unreleased())
                    FLinksDue.push_back(std::move(waiting));
            if (FLinksDue.empty())
                return static_cast<const TMemberInfo*>(nullptr);
            continue;
        }
        if (const TMemberInfo* given = Place(*next.Value()))
            return given;
    }
}

// The member an entry gives now; null for one passed by, or a name that waits for its bytes.
const TMemberInfo* TLibarchiveMembers::Place(const TLibarchiveEntry& member) {
    if (member.Kind == TLibarchiveEntry::TKind::Folder)
        return Give(member.Name, member.Size, member.SizeExact, true, member.Encrypted);
    if (member.Kind == TLibarchiveEntry::TKind::Other)
        return nullptr;
    if (!FLinks && FArchive.MayHaveHardLinks())
        FLinks.emplace(FArchive.IsCpio());
    const THardLinks::TDecision decision = FLinks ? FLinks->Take(member) : THardLinks::TDecision{};
    switch (decision.Place) {
    case THardLinks::TPlace::Own:
        if (FLinks)
            for (THardLinks::TName& released : FLinks->Released())
                FLinksDue.push_back(std::move(released));
        return Give(member.Name, member.Size, member.SizeExact, false, member.Encrypted);
    case THardLinks::TPlace::Linked:
        return GiveLinked({member.Name, decision.Holder, decision.Size});
    case THardLinks::TPlace::Waits:
    case THardLinks::TPlace::PassBy:
        break;
    }
    return nullptr;
}

// libarchive decrypts none of the kinds it reads for us (encrypted ZIPs are ours).
TArchiveStatus TLibarchiveMembers::CanUnpack() {
    if (FInfo.Encrypted)
        return TArchiveProblem{NcEncryptionUnsupported, {}};
    return {};
}

// The file's bytes, from the archive as it streams or, for a name whose bytes another entry
// holds, from that entry; held whole first when they are small and may turn out to need no file.
TArchiveStatus TLibarchiveMembers::UnpackFile(std::optional<TMemberTarget>& target, TUnpackSlot& slot) {
    const auto unpack = [&](auto read) {
        if (!target)
            return ReadThrough(read, FProgress);
        if (FInfo.Whole && target->Wanted)
            return UnpackWhole(read, *target, FInfo.Size, slot, FProgress);
        return WriteMember(read, *target, FInfo.Size, FProgress);
    };
    if (FLinked) {
        if (TArchiveStatus opened = FLinkedBytes.Open(FLinked->Holder, FLinked->Size); !opened.Ok())
            return opened;
        return unpack([this](void* buffer, std::size_t capacity) { return FLinkedBytes.Read(buffer, capacity); });
    }
    return unpack([this](void* buffer, std::size_t capacity) { return FArchive.Read(buffer, capacity); });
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
        result = UnpackFile(target, slot);
        slot.EndsReading = !result.Ok() && FArchive.Ended();
    }
    slot.Result = std::move(result);
    slot.Ready = true;
}
