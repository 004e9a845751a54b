/*
 * Cuts a window of bytes around a match out of a line, working in offsets of the line and
 * subtracting knownStart wherever known is indexed.
 */
#include "lineexcerpt.h"

#include <algorithm>

namespace {

bool InsideCharacter(std::string_view known, std::size_t at) noexcept {
    return at < known.size() && (static_cast<unsigned char>(known[at]) & 0xC0) == 0x80;
}

} // namespace

TLineExcerpt ExcerptOf(std::string_view known, std::size_t knownStart, std::size_t matchStart, bool lineEnds) {
    const std::size_t knownEnd = knownStart + known.size();
    if (lineEnds && knownEnd <= kHitExcerptLimit)
        return {std::string(known), false, false};
    // A match at 250 in a 1000-byte line gives 150 to 350; moving the cuts then only shrinks this,
    // so the limit holds.
    std::size_t start = matchStart - std::min(matchStart, kHitExcerptLimit / 2);
    std::size_t end = std::min(knownEnd, start + kHitExcerptLimit);
    // Cuts fall between characters, so that the excerpt is still UTF-8.
    while (start < end && InsideCharacter(known, start - knownStart))
        ++start;
    while (end > start && InsideCharacter(known, end - knownStart))
        --end;
    return {std::string(known.substr(start - knownStart, end - start)), start > 0, end < knownEnd || !lineEnds};
}
