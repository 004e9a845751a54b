#pragma once

#include "literalfinder.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A text pattern of '*' and '?' (WildcardMatch), ready to test one subject or every line of a
// block of text. An empty pattern matches every subject, the empty one included.
class TWildPattern {
public:
    // LiteralFirst compares in full only the lines where the pattern's piece between stars with
    // the most fixed bytes fits, and finds pieces with TLiteralFinder; EveryLine compares every
    // line in full and finds pieces byte by byte. The answers are the same.
    enum class TStrategy { LiteralFirst, EveryLine };

    TWildPattern(std::string_view pattern, bool caseSensitive, TStrategy strategy = TStrategy::LiteralFirst);

    // `subject` is one text; CR and LF in it are ordinary bytes.
    bool Matches(std::string_view subject) const noexcept;

    // The first line of `lines` that matches, without its break; nullopt when none. A line ends
    // at CR, LF or CRLF; `lines` begins at the start of a line, its end ends its last line, and a
    // break at its very end does not begin another line, so an empty block holds no line and "\n"
    // holds one empty line.
    std::optional<std::string_view> FirstMatchingLine(std::string_view lines) const noexcept;

    // The pieces between stars that hold at least one byte, in order. For a pattern that begins
    // and ends with '*', a subject matches exactly when each piece fits somewhere after the end of
    // the first fit of the one before (first fits never need to be undone).
    std::size_t PieceCount() const noexcept { return FPieces.size(); }
    std::size_t PieceSize(std::size_t piece) const noexcept { return FPieces[piece].Text.size(); }
    std::size_t LongestPiece() const noexcept { return FLongestPiece; }
    // The first place in `text`, at or after `from`, where piece number `piece` fits; npos if none.
    std::size_t FindPiece(std::size_t piece, std::string_view text, std::size_t from) const noexcept;

    // Where the match of a matching subject begins: the first fit of the first piece (0 when the
    // pattern has none).
    std::size_t MatchStart(std::string_view subject) const noexcept;

private:
    struct TPiece {
        std::string Text;
        std::optional<TLiteralFinder> Finder; // empty when EveryLine, or no byte is fixed
    };

    bool FitsAt(std::string_view piece, const char* at) const noexcept;
    std::optional<std::string_view> FirstLineHoldingLiteral(std::string_view lines) const noexcept;
    std::optional<std::string_view> FirstOfEveryLine(std::string_view lines) const noexcept;

    std::string FPattern;
    bool FCaseSensitive;
    std::optional<TLiteralFinder> FLiteral; // empty when EveryLine, or no byte is fixed
    bool FLiteralIsEnough = false;          // every line where it fits matches
    std::vector<TPiece> FPieces;
    std::size_t FLongestPiece = 0;
};
