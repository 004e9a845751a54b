#include "zipreadahead.h"

#include "zipmembername.h"
#include "zipunpack.h"
#include "zipworkers.h"

#include <utility>

TZipReadAhead::TZipReadAhead(TZipWorkers& workers, std::string path, const TStringList& filters,
                             std::uint64_t wholeBufferLimit, std::uint64_t byteBudget)
    : FWorkers(workers), FPath(std::move(path)) {
    TZipOpenFailure failure;
    FArchive = TZipArchive::Open(FPath, wholeBufferLimit, failure);
    if (!FArchive)
        return;
    // The members the extraction would unpack whole on the inflating threads, as long as they fit
    // the budget; the small ones it unpacks itself at no extra cost.
    std::uint64_t held = 0;
    for (const TZipEntry& entry : FArchive->Entries()) {
        if (!MemberFitsFilters(entry.Name, filters) || IsFolderEntry(entry.Name) || entry.Encrypted ||
            !entry.SharedData.empty() || !FitsWholeBuffer(entry, wholeBufferLimit) ||
            entry.PackedSize > FArchive->FileSize() || entry.Size < TZipWorkers::SmallestJob ||
            entry.Size > byteBudget - held)
            continue;
        TPackedBytes packed;
        std::string error;
        if (!FArchive->ReadPacked(entry, packed, error))
            continue;
        held += entry.Size;
        FSlots.push_back({entry, std::move(packed), nullptr});
    }
    for (TSlot& slot : FSlots) {
        FWorkers.Submit(
            [this, &slot]() noexcept {
                try {
                    if (!FCancelled && UnpackWhole(slot.Entry, slot.Packed, slot.Unpacked))
                        slot.Unpacked = nullptr;
                } catch (...) {
                    slot.Unpacked = nullptr; // out of memory: the extraction tries again
                }
                slot.Packed = nullptr;
            },
            static_cast<std::size_t>(slot.Entry.PackedSize + slot.Entry.Size));
    }
}

TZipReadAhead::~TZipReadAhead() {
    FCancelled = true;
    FWorkers.Wait();
}

std::unique_ptr<TZipArchive> TZipReadAhead::TakeArchive() {
    FArchiveTaken = true;
    return std::move(FArchive);
}

TUnpackedMembers TZipReadAhead::TakeUnpacked() {
    FWorkers.Wait();
    TUnpackedMembers unpacked;
    for (TSlot& slot : FSlots)
        if (slot.Unpacked)
            unpacked.emplace(slot.Entry.Index, std::move(slot.Unpacked));
    FSlots.clear();
    return unpacked;
}
