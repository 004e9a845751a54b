#include "zipreadahead.h"

#include "zipunpack.h"
#include "zipworkers.h"

#include <utility>

TZipReadAhead::TZipReadAhead(TZipWorkers& workers, std::string path, const TStringList& filters,
                             const TExtractSettings& settings, std::uint64_t byteBudget)
    : FWorkers(workers), FPath(std::move(path)) {
    TZipResult<std::unique_ptr<TZipArchive>> opened = TZipArchive::Open(FPath, settings.WholeBufferLimit);
    if (!opened.Ok())
        return;
    FArchive = std::move(opened).Value();
    // The members the extraction would unpack whole on the inflating threads, as long as they fit
    // the budget; the small ones it unpacks itself at no extra cost.
    const TMemberPlanner planner(filters, settings, FArchive->FileSize(), nullptr);
    std::uint64_t held = 0;
    for (const TZipEntry& entry : FArchive->Entries()) {
        if (!planner.UnpackedOnThreads(entry) || entry.Size > byteBudget - held)
            continue;
        TZipResult<TPackedBytes> packed = FArchive->ReadPacked(entry);
        if (!packed.Ok())
            continue; // the extraction reads it again and reports the problem
        held += entry.Size;
        FSlots.push_back({entry, std::move(packed).Value(), nullptr});
    }
    for (TSlot& slot : FSlots) {
        FWorkers.Submit(
            [this, &slot]() noexcept {
                try {
                    if (!FCancelled) {
                        // A member that did not unpack cleanly is left to the extraction to report.
                        TZipResult<TPackedBytes> unpacked = UnpackWhole(slot.Entry, slot.Packed);
                        if (unpacked.Ok())
                            slot.Unpacked = std::move(unpacked).Value();
                    }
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
