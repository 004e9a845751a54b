#include "zipshareddata.h"

#include "ziplocal.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

namespace {

// The byte ranges [start, end) of the entries kept, never overlapping. Entries usually come in the
// order of their offsets, and those are kept in a plain sorted list, which costs little for
// millions of them; the others go in a map.
class TKeptRanges {
public:
    bool Overlaps(std::uint64_t start, std::uint64_t end) const {
        auto after = std::lower_bound(FInOrder.begin(), FInOrder.end(), std::pair{start, std::uint64_t{0}});
        if ((after != FInOrder.end() && after->first < end) ||
            (after != FInOrder.begin() && std::prev(after)->second > start))
            return true;
        auto later = FOthers.lower_bound(start);
        return (later != FOthers.end() && later->first < end) ||
               (later != FOthers.begin() && std::prev(later)->second > start);
    }
    void Add(std::uint64_t start, std::uint64_t end) {
        if (FInOrder.empty() || FInOrder.back().first < start)
            FInOrder.emplace_back(start, end);
        else
            FOthers.emplace(start, end);
    }

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> FInOrder; // by start
    std::map<std::uint64_t, std::uint64_t> FOthers;                // start -> end
};

// Entries closer together than this, on average, have their headers read through a window.
constexpr std::uint64_t CloseEntries = 16u << 10;

// Reads the headers of entries that come in the file's order through a window, and the others,
// or all once the window has read twice the file, one by one: a window costs a read of its own
// for each header only when they lie far apart.
class THeaderReads {
public:
    THeaderReads(const TArchiveBytes& file, std::size_t entries, bool readsCost)
        : FFile(file), FCountedRead([this](std::uint64_t offset, void* data, std::size_t size) {
              FWindowBytes += size;
              return FFile.ReadAt(offset, data, size);
          }),
          FWindow(FCountedRead, 0, file.Size), FWindowed{[this](std::uint64_t offset, void* data, std::size_t size) {
                                                             return ThroughWindow(offset, data, size);
                                                         },
                                                         file.Size},
          FUsesWindow(readsCost && entries > 0 && file.Size / entries < CloseEntries) {}

    const TArchiveBytes& For(std::uint64_t headerOffset) {
        const bool inOrder = headerOffset >= FLastOffset;
        FLastOffset = std::max(FLastOffset, headerOffset);
        return FUsesWindow && inOrder && FWindowBytes / 2 < FFile.Size ? FWindowed : FFile;
    }

private:
    bool ThroughWindow(std::uint64_t offset, void* data, std::size_t size) {
        const std::span<const unsigned char> bytes = FWindow.Look(offset, size);
        if (bytes.size() != size)
            return FFile.ReadAt(offset, data, size);
        std::memcpy(data, bytes.data(), size);
        return true;
    }

    const TArchiveBytes& FFile;
    std::uint64_t FWindowBytes = 0; // what the window read
    const TReadAt FCountedRead;
    TForwardReader FWindow;
    const TArchiveBytes FWindowed;
    const bool FUsesWindow;
    std::uint64_t FLastOffset = 0;
};

} // namespace

void FindSharedData(std::vector<TZipEntry>& entries, const TArchiveBytes& file, bool readsCost) {
    TKeptRanges kept;
    THeaderReads reads(file, entries.size(), readsCost);
    for (TZipEntry& entry : entries) {
        // Without a local header the entry has no data offset, and reading it says so.
        std::optional<TLocalHeader> local =
            ReadLocalHeader(reads.For(entry.HeaderOffset), entry.HeaderOffset, entry.StoredName().size());
        if (!local)
            continue;
        if (local->Name != entry.StoredName()) {
            entry.Share = TZipEntry::TShare::NamedForAnother;
            continue;
        }
        entry.DataOffset = local->DataOffset;
        const std::uint64_t start = entry.HeaderOffset;
        const std::uint64_t end =
            local->DataOffset +
            std::min(entry.PackedSize, std::numeric_limits<std::uint64_t>::max() - local->DataOffset);
        if (kept.Overlaps(start, end))
            entry.Share = TZipEntry::TShare::Overlapping;
        else
            kept.Add(start, end);
    }
}
