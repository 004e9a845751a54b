#pragma once

#include "lineexcerpt.h"
#include "wildpattern.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Matches one line that arrives in parts, as a line longer than the reader's window does, with
// memory bounded by the pattern rather than the line. The pattern must begin and end with '*'
// (TMatch's patterns always do): its pieces are then looked for in order, each at its first fit
// after the one before, which needs no going back. The bytes where a piece may straddle two parts
// are carried over, so the work stays linear in the line. The excerpt is taken from the parts as
// fed: for text beyond ASCII, from the line's comparable form.
class TLongLineMatch {
public:
    explicit TLongLineMatch(const TWildPattern& pattern) : FPattern(pattern) {}

    // Starts a new line.
    void Begin();
    // Takes the next part of the line, in comparable form; `ascii` says that it is all ASCII. True
    // once the line matches (and from then on). After a match, parts only fill in the excerpt.
    bool Feed(std::string_view part, bool ascii);
    // Whether the line so far matches.
    bool Matched() const noexcept { return FPiece == FPattern.PieceCount(); }
    // Whether Excerpt has all the bytes it needs before the line has ended.
    bool ExcerptComplete() const noexcept;
    // The excerpt around where the match begins; `lineEnded` says whether the last part was fed.
    TLineExcerpt Excerpt(bool lineEnded) const;

private:
    void Search(std::string_view part, bool ascii);
    void Keep(std::string_view part);

    const TWildPattern& FPattern;
    std::size_t FPiece = 0;  // the piece looked for next
    std::string FCarry;      // the line's last bytes where that piece may still begin
    std::string FJoint;      // scratch: the carry followed by the start of a part
    std::size_t FOffset = 0; // bytes of the line fed so far
    std::optional<std::size_t> FMatchStart;
    std::string FKnown; // the line's bytes from FKnownStart that an excerpt may need
    std::size_t FKnownStart = 0;
};
