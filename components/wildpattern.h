#pragma once

#include "literalfinder.h"

#include <optional>
#include <string>
#include <string_view>

// A text pattern of '*' and '?' (WildcardMatch), ready to test one subject or every line of a
// block of text. An empty pattern matches every subject, the empty one included.
class TWildPattern {
public:
    // LiteralFirst compares in full only the lines where the pattern's piece between stars with
    // the most fixed bytes fits; EveryLine compares every line in full. The answers are the same.
    enum class TStrategy { LiteralFirst, EveryLine };

    TWildPattern(std::string_view pattern, bool caseSensitive, TStrategy strategy = TStrategy::LiteralFirst);

    // `subject` is one text; CR and LF in it are ordinary bytes.
    bool Matches(std::string_view subject) const noexcept;

    // True when a line of `lines` matches. A line ends at CR, LF or CRLF; `lines` begins at the
    // start of a line, its end ends its last line, and a break at its very end does not begin
    // another line, so an empty block holds no line and "\n" holds one empty line.
    bool AnyLineMatches(std::string_view lines) const noexcept;

private:
    bool AnyLineHoldingLiteralMatches(std::string_view lines) const noexcept;
    bool AnyOfEveryLineMatches(std::string_view lines) const noexcept;

    std::string FPattern;
    bool FCaseSensitive;
    std::optional<TLiteralFinder> FLiteral; // empty when EveryLine, or no byte is fixed
    bool FLiteralIsEnough = false;          // every line where it fits matches
};
