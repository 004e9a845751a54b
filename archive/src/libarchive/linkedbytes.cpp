/*
 * Open picks where Read takes its bytes from: nowhere, the copy in FKept, or the second reader
 * FAgain standing on the holder's entry. Reach moves FAgain by entry number, Keep drains a small
 * entry into FKept, and ChargePassedBy and Read report bytes to FArchive. FAgain's position and
 * FKept outlast one Open, so each call builds on what the last one left.
 */
#include "linkedbytes.h"

#include "libarchivereader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The largest file kept whole for the links that name it.
constexpr std::uint64_t KeptLimit = 8u << 20;
constexpr std::size_t KeepChunk = 256u << 10;

} // namespace

TLinkedBytes::~TLinkedBytes() = default;

TArchiveStatus TLinkedBytes::Open(std::optional<std::uint64_t> holder, std::uint64_t size) {
    // Reset first, so that after a failed Reach or Keep, Read hands out nothing.
    FFrom = TFrom::Nothing;
    if (!holder)
        return {};
    if (FKeptHolder == holder) {
        FFrom = TFrom::Kept;
        FKeptPos = 0;
        return {};
    }
    if (TArchiveStatus reached = Reach(*holder); !reached.Ok())
        return reached;
    // Cleared before any byte is read: a second Open of the same holder must then start over, even
    // if only part of it was read.
    FAgainAtBytes = false;
    if (size <= KeptLimit)
        return Keep(size);
    FFrom = TFrom::Again;
    return {};
}

// The second reader on the entry numbered `holder`, its bytes not yet read.
TArchiveStatus TLinkedBytes::Reach(std::uint64_t holder) {
    // The reader only moves forward. With entry 7's bytes begun, a request for 7 or 5 starts over,
    // while one for 9 goes on from here.
    if (FAgain && (FAgainAt > holder || (FAgainAt == holder && !FAgainAtBytes)))
        FAgain.reset();
    if (!FAgain) {
        TArchiveResult<std::unique_ptr<TLibarchiveReader>> again = FArchive.ReadAgain();
        if (!again.Ok())
            return std::move(again).Problem();
        FAgain = std::move(again).Value();
        FAgainCharged = 0;
        FAgainAtBytes = false;
    }
    // A new reader leaves FAgainAt stale, so the cleared flag forces at least one Next before the
    // number is trusted.
    while (!FAgainAtBytes || FAgainAt < holder) {
        TArchiveResult<const TLibarchiveEntry*> next = FAgain->Next();
        // Charged before `next` is looked at, so that bytes unpacked by a failing step count too.
        if (TArchiveStatus charged = ChargePassedBy(); !charged.Ok())
            return charged;
        if (!next.Ok())
            return std::move(next).Problem();
        if (next.Value() == nullptr)
            return TArchiveProblem{NcDataError, "the file it names is not there when the archive is read again"};
        FAgainAt = next.Value()->Number;
        FAgainAtBytes = true;
    }
    if (FAgainAt != holder)
        return TArchiveProblem{NcDataError, "the file it names is not there when the archive is read again"};
    return {};
}

TArchiveStatus TLinkedBytes::ChargePassedBy() {
    const std::uint64_t passed = FAgain->PassedBy();
    // PassedBy is a running total: 500 after 300 already charged adds 200.
    const std::uint64_t charge = passed - std::min(passed, FAgainCharged);
    FAgainCharged = std::max(FAgainCharged, passed);
    return FArchive.Charge(charge);
}

// The holder's bytes read whole into FKept.
TArchiveStatus TLinkedBytes::Keep(std::uint64_t size) {
    // Forgotten before the buffer changes, so that a failed read cannot leave partial bytes under
    // a valid number.
    FKeptHolder.reset();
    FKept.clear();
    FKept.reserve(static_cast<std::size_t>(size));
    auto chunk = std::make_unique_for_overwrite<char[]>(KeepChunk);
    for (;;) {
        TArchiveResult<std::size_t> got = FAgain->Read(chunk.get(), KeepChunk);
        if (!got.Ok())
            return std::move(got).Problem();
        if (got.Value() == 0)
            break;
        if (FKept.size() + got.Value() > KeptLimit)
            return TArchiveProblem{NcDataError, "more data than the archive states"};
        FKept.append(chunk.get(), got.Value());
    }
    FKeptHolder = FAgainAt;
    FKeptPos = 0;
    FFrom = TFrom::Kept;
    return {};
}

TArchiveResult<std::size_t> TLinkedBytes::Read(void* buffer, std::size_t capacity) {
    switch (FFrom) {
    case TFrom::Nothing:
        return std::size_t{0};
    case TFrom::Kept: {
        // Zero once the copy is used up, which is how the end is told.
        const std::size_t size = std::min(capacity, FKept.size() - FKeptPos);
        std::memcpy(buffer, FKept.data() + FKeptPos, size);
        FKeptPos += size;
        if (TArchiveStatus charged = FArchive.Charge(size); !charged.Ok())
            return std::move(charged).Problem();
        return size;
    }
    case TFrom::Again:
        break;
    }
    TArchiveResult<std::size_t> got = FAgain->Read(buffer, capacity);
    if (!got.Ok())
        return got;
    if (TArchiveStatus charged = FArchive.Charge(got.Value()); !charged.Ok())
        return std::move(charged).Problem();
    return got;
}
