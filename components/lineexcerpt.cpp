#include "lineexcerpt.h"

#include <algorithm>

TLineExcerpt ExcerptOf(std::string_view known, std::size_t knownStart, std::size_t matchStart, bool lineEnds) {
    const std::size_t knownEnd = knownStart + known.size();
    if (lineEnds && knownEnd <= kHitExcerptLimit)
        return {std::string(known), false, false};
    const std::size_t start = matchStart - std::min(matchStart, kHitExcerptLimit / 2);
    const std::size_t end = std::min(knownEnd, start + kHitExcerptLimit);
    return {std::string(known.substr(start - knownStart, end - start)), start > 0, end < knownEnd || !lineEnds};
}
