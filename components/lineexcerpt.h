#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How many bytes of a matching line a hit reports at most.
constexpr std::size_t kHitExcerptLimit = 200;

// A matching line as a hit reports it (UTF-8): the whole line when it is at most kHitExcerptLimit bytes,
// otherwise about that many bytes from half the limit before where the match begins. The flags
// tell whether bytes of the line were left out before or after Line.
struct TLineExcerpt {
    std::string Line;
    bool CutBefore = false;
    bool CutAfter = false;
};

// The excerpt of a line whose match begins at offset `matchStart`, made from the bytes the caller
// still holds: `known` are the line's bytes from offset `knownStart`, and `lineEnds` says whether
// they run to the line's end. `known` must cover the excerpt: from matchStart less half the limit
// (or the line's start) to matchStart plus the limit, or the whole line when that is shorter.
TLineExcerpt ExcerptOf(std::string_view known, std::size_t knownStart, std::size_t matchStart, bool lineEnds);
