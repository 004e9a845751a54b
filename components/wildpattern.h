#pragma once

#include "comparableform.h"
#include "literalfinder.h"
#include "rawlook.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A text pattern of '*' (any run) and '?' (one character), ready to test one subject or every line
// of a block of text. An empty pattern matches every subject, the empty one included.
//
// The pattern is taken as UTF-8 when it is UTF-8, else as Windows-1252; subjects and lines are UTF-8.
// Both are compared in their comparable form (TComparableForm), so canonically equivalent texts are
// the same and, without case, every letter is folded. ASCII text is its own form: blocks that are
// all ASCII are searched byte by byte, exactly as fast as if nothing else existed.
class TWildPattern {
public:
    // LiteralFirst compares in full only the lines where the pattern's piece between stars with
    // the most fixed bytes fits, and finds pieces with TLiteralFinder; EveryLine compares every
    // line in full and finds pieces byte by byte. The answers are the same.
    enum class TStrategy { LiteralFirst, EveryLine };

    TWildPattern(std::string_view pattern, bool caseSensitive, TStrategy strategy = TStrategy::LiteralFirst);

    // `subject` is one text in any encoding a file may have (TTextDecoder's rules); CR and LF in it
    // are ordinary characters.
    bool Matches(std::string_view subject) const;

    // The first line of `lines` that matches, without its break; nullopt when none. A line ends
    // at CR, LF or CRLF; `lines` begins at the start of a line, its end ends its last line, and a
    // break at its very end does not begin another line, so an empty block holds no line and "\n"
    // holds one empty line. `lines` is UTF-8; `ascii` says that it is all ASCII.
    std::optional<std::string_view> FirstMatchingLine(std::string_view lines, bool ascii) const;

    // The pieces between stars that hold at least one character, in order. For a pattern that begins
    // and ends with '*', a subject matches exactly when each piece fits somewhere after the end of
    // the first fit of the one before (first fits never need to be undone). The text these work on
    // is in its comparable form.
    std::size_t PieceCount() const noexcept { return FPieces.size(); }
    // The most bytes a fit of the piece can take ('?' takes up to four).
    std::size_t PieceSize(std::size_t piece) const noexcept { return FPieces[piece].MostBytes; }
    std::size_t LongestPiece() const noexcept { return FLongestPiece; }
    // The first place in `text`, at or after `from`, where piece number `piece` fits; npos if none.
    // `ascii` says that `text` is all ASCII.
    std::size_t FindPiece(std::size_t piece, std::string_view text, std::size_t from, bool ascii) const;

    // The bytes that the fit of piece number `piece` found at `at` in `text` takes.
    std::size_t FitSize(std::size_t piece, std::string_view text, std::size_t at) const noexcept;

    // Where the match of a matching line (UTF-8, as it is) begins: the first fit of the first piece
    // (0 when the pattern has none).
    std::size_t MatchStart(std::string_view line) const;

    // The bytes of `line` (UTF-8, as it is) that its match takes, as [begin, end): from the first fit
    // of the first piece to the end of the last piece's fit after it, each piece at its first fit
    // after the one before. A line cut short keeps its end at the line's end when a piece is
    // missing; {0, 0} for a pattern without pieces.
    std::pair<std::size_t, std::size_t> MatchSpan(std::string_view line) const;

    // The comparable form of the text, for a line that arrives in parts.
    TComparableForm& Form() const noexcept { return FForm; }

    // Where a matching line may lie among a text's bytes before they are decoded; null with
    // EveryLine.
    const TRawLook* Look() const noexcept { return FLook ? &*FLook : nullptr; }

private:
    struct TPiece {
        std::string Text;
        std::optional<TLiteralFinder> Finder; // empty when EveryLine, or no byte is fixed
        bool HasQuestionMark = false;
        std::size_t MostBytes = 0;
    };

    bool FitsAt(std::string_view piece, std::string_view text, std::size_t at) const noexcept;
    std::size_t CharactersFitAt(std::string_view piece, std::string_view text, std::size_t at) const noexcept;
    bool LineMatches(std::string_view line) const;
    bool MatchesAroundAnchor(std::string_view line, std::size_t at, std::size_t anchorSize) const;
    // The first matching line among those where `nextFit` (from) finds a fit of a run the line must
    // hold.
    template <class NextFit>
    std::optional<std::string_view> FirstLineHolding(NextFit nextFit, std::string_view lines, bool ascii) const;
    std::optional<std::string_view> FirstOfEveryLine(std::string_view lines, bool ascii) const;

    std::string FPattern; // in comparable form
    bool FCaseSensitive;
    mutable TComparableForm FForm;
    std::optional<TLiteralFinder> FLiteral; // empty when EveryLine, or no byte is fixed
    bool FLiteralIsEnough = false;          // every line where it fits matches, when all is ASCII
    // For text beyond ASCII, and for bytes not yet decoded: the spellings of a run of the
    // pattern's characters, one of which every matching line holds; empty with EveryLine.
    std::optional<TRawLook> FLook;
    // For a pattern of one piece between stars: the characters of the piece before and after the
    // run, so that only the text around each place the run fits needs its form.
    struct TAround {
        std::size_t Before, After;
    };
    std::optional<TAround> FAroundAnchor;
    std::vector<TPiece> FPieces;
    std::size_t FLongestPiece = 0;
};
