/*
 * Marks entries whose local header names another member or whose bytes overlap those of an earlier
 * kept entry, and fills in the data offset of the others. Entries are taken in order, so the first
 * claim to a range wins.
 */
#include "zipshareddata.h"

#include "ziplocal.h"

#include <iterator>
#include <limits>
#include <map>

void FindSharedData(std::vector<TZipEntry>& entries, const TArchiveBytes& file) {
    std::map<std::uint64_t, std::uint64_t> kept; // start -> end of the entries kept, never overlapping
    for (TZipEntry& entry : entries) {
        // Without a local header the entry has no data offset, and reading it says so.
        std::optional<TLocalHeader> local = ReadLocalHeader(file, entry.HeaderOffset);
        if (!local)
            continue;
        if (local->Name != entry.StoredName) {
            entry.OwnData = TZipProblem{ZnSharedData, "its local header names another member"};
            continue;
        }
        entry.DataOffset = local->DataOffset;
        const std::uint64_t start = entry.HeaderOffset;
        // The sum is capped at the largest 64-bit value, so a huge stated size cannot wrap round
        // to a small end.
        const std::uint64_t end =
            local->DataOffset +
            std::min(entry.PackedSize, std::numeric_limits<std::uint64_t>::max() - local->DataOffset);
        // Kept ranges do not overlap, so checking the two neighbours is enough. With 100-200 and
        // 300-400 kept, 200-300 fits between them, while 150-180 fails because the range before it
        // ends at 200.
        auto after = kept.lower_bound(start);
        const bool overlaps =
            (after != kept.end() && after->first < end) || (after != kept.begin() && std::prev(after)->second > start);
        if (overlaps)
            entry.OwnData = TZipProblem{ZnSharedData, "its data overlaps another member's"};
        else
            kept.emplace(start, end);
    }
}
