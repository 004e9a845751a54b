#include "zipshareddata.h"

#include "ziplocal.h"

#include <algorithm>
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

} // namespace

void FindSharedData(std::vector<TZipEntry>& entries, const TArchiveBytes& file) {
    TKeptRanges kept;
    for (TZipEntry& entry : entries) {
        // Without a local header the entry has no data offset, and reading it says so.
        std::optional<TLocalHeader> local = ReadLocalHeader(file, entry.HeaderOffset);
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
