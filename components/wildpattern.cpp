#include "wildpattern.h"

#include "textdecoder.h"
#include "utf8scan.h"
#include "wildcard.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::string_view kLineBreaks = "\r\n";

// How many bytes of a piece must be exactly so ('?' takes any character).
std::size_t FixedBytes(std::string_view piece) {
    return piece.size() - static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '?'));
}

// The pieces between stars, empty ones included.
std::vector<std::string_view> SplitAtStars(std::string_view pattern) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start <= pattern.size();) {
        const std::size_t star = std::min(pattern.find('*', start), pattern.size());
        pieces.push_back(pattern.substr(start, star - start));
        start = star + 1;
    }
    return pieces;
}

// Of the pieces between stars, the one with the most fixed bytes: a line can match only where
// that piece fits. Empty when no piece has a fixed byte.
std::string_view BestPiece(std::string_view pattern) {
    std::string_view best;
    for (const std::string_view piece : SplitAtStars(pattern))
        if (FixedBytes(piece) > FixedBytes(best))
            best = piece;
    return best;
}

} // namespace

TWildPattern::TWildPattern(std::string_view pattern, bool caseSensitive, TStrategy strategy)
    : FCaseSensitive(caseSensitive), FForm(caseSensitive) {
    const std::string typed = TypedText(pattern);
    FPattern = typed.empty() ? std::string("*") : std::string(FForm.Of(typed));
    const bool literalFirst = strategy == TStrategy::LiteralFirst;
    for (const std::string_view piece : SplitAtStars(FPattern)) {
        if (piece.empty())
            continue;
        const auto questionMarks = static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '?'));
        TPiece& added = FPieces.emplace_back(
            TPiece{std::string(piece), std::nullopt, questionMarks != 0, piece.size() + 3 * questionMarks});
        if (literalFirst && FixedBytes(piece) != 0)
            added.Finder.emplace(piece, caseSensitive);
        FLongestPiece = std::max(FLongestPiece, added.MostBytes);
    }
    if (!literalFirst)
        return;
    // The pattern without its leading and trailing stars.
    const std::size_t coreStart = std::min(FPattern.find_first_not_of('*'), FPattern.size());
    const std::string_view core =
        std::string_view(FPattern).substr(coreStart, FPattern.find_last_not_of('*') + 1 - coreStart);
    FLook.emplace(FPattern, caseSensitive);
    const std::optional<TRawLook::TPlace>& place = FLook->Utf8Place();
    if (place && FPieces.size() == 1 && FPattern.front() == '*' && FPattern.back() == '*') {
        // The fit must begin a segment for the segments around it to be counted from it.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(core.data());
        std::int32_t at = 0;
        for (std::size_t skipped = 0; skipped < place->Before; ++skipped)
            U8_FWD_1_UNSAFE(bytes, at);
        UChar32 first;
        U8_NEXT_UNSAFE(bytes, at, first);
        if (FForm.StartsSegment(static_cast<char32_t>(first)))
            FAroundAnchor = TAround{place->Before, place->After};
    }

    const std::string_view piece = BestPiece(FPattern);
    if (piece.empty())
        return;
    FLiteral.emplace(piece, caseSensitive);
    // "*piece*" (any number of stars each side) with a piece of fixed bytes only: a line holding
    // the piece matches, unless the piece holds a line break, which no line can.
    FLiteralIsEnough = core == piece && FPattern.front() == '*' && FPattern.back() == '*' &&
                       FixedBytes(piece) == piece.size() && piece.find_first_of(kLineBreaks) == std::string_view::npos;
}

bool TWildPattern::Matches(std::string_view subject) const {
    return LineMatches(DecodedText(subject));
}

bool TWildPattern::LineMatches(std::string_view line) const {
    if (IsAscii(line))
        return WildcardMatch(line, FPattern, FCaseSensitive);
    return WildcardMatchCharacters(FForm.Of(line), FPattern, FCaseSensitive);
}

// Each character of the form belongs to one segment of the text, so a fit of the piece that takes
// the anchor's place at `at` lies within the segments that hold the piece's characters before and
// after the anchor.
bool TWildPattern::MatchesAroundAnchor(std::string_view line, std::size_t at, std::size_t anchorSize) const {
    const auto [before, after] = *FAroundAnchor;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto size = static_cast<std::int32_t>(line.size());
    auto start = static_cast<std::int32_t>(at);
    for (std::size_t segments = 0; start > 0 && segments < before;) {
        UChar32 c;
        U8_PREV(bytes, 0, start, c);
        segments += c < 0 || FForm.StartsSegment(static_cast<char32_t>(c));
    }
    auto end = static_cast<std::int32_t>(at + anchorSize);
    for (std::size_t segments = 0; end < size;) {
        std::int32_t next = end;
        UChar32 c;
        U8_NEXT(bytes, next, size, c);
        if ((c < 0 || FForm.StartsSegment(static_cast<char32_t>(c))) && segments++ == after)
            break;
        end = next;
    }
    const std::string_view around = line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    return WildcardMatchCharacters(FForm.Of(around), FPattern, FCaseSensitive);
}

bool TWildPattern::FitsAt(std::string_view piece, std::string_view text, std::size_t at) const noexcept {
    const TByteStep step{FCaseSensitive};
    for (std::size_t i = 0; i < piece.size(); ++i)
        if (step(text, at + i, piece[i]) == 0)
            return false;
    return true;
}

// Where a fit of `piece` at `at` ends, with '?' taking one UTF-8 character; npos when it does not fit.
std::size_t TWildPattern::CharactersFitAt(std::string_view piece, std::string_view text,
                                          std::size_t at) const noexcept {
    const TUtf8Step step{FCaseSensitive};
    std::size_t t = at;
    for (const char wanted : piece) {
        const std::size_t taken = t < text.size() ? step(text, t, wanted) : 0;
        if (taken == 0)
            return std::string_view::npos;
        t += taken;
    }
    return t <= text.size() ? t : std::string_view::npos;
}

std::size_t TWildPattern::FindPiece(std::size_t piece, std::string_view text, std::size_t from, bool ascii) const {
    const TPiece& wanted = FPieces[piece];
    if (ascii || !wanted.HasQuestionMark) {
        // Byte for byte is character for character here: the piece begins with a whole character.
        if (wanted.Finder)
            return wanted.Finder->Find(text, from);
        for (std::size_t start = from; start <= text.size() && text.size() - start >= wanted.Text.size(); ++start)
            if (FitsAt(wanted.Text, text, start))
                return start;
        return std::string_view::npos;
    }
    for (std::size_t start = from; start < text.size(); ++start)
        if (!IsUtf8Trail(text[start]) && CharactersFitAt(wanted.Text, text, start) != std::string_view::npos)
            return start;
    return std::string_view::npos;
}

std::size_t TWildPattern::FitSize(std::size_t piece, std::string_view text, std::size_t at) const noexcept {
    const TPiece& fitting = FPieces[piece];
    if (!fitting.HasQuestionMark)
        return fitting.Text.size();
    return CharactersFitAt(fitting.Text, text, at) - at;
}

std::size_t TWildPattern::MatchStart(std::string_view line) const {
    if (FPieces.empty())
        return 0;
    if (IsAscii(line))
        return std::min(FindPiece(0, line, 0, true), line.size());
    const std::string_view form = FForm.Of(line);
    const std::size_t inForm = std::min(FindPiece(0, form, 0, false), form.size());
    return FForm.SourceOffset(line, inForm);
}

std::pair<std::size_t, std::size_t> TWildPattern::MatchSpan(std::string_view line) const {
    if (FPieces.empty())
        return {0, 0};
    const bool ascii = IsAscii(line);
    const std::string_view text = ascii ? line : FForm.Of(line);
    const std::size_t begin = std::min(FindPiece(0, text, 0, ascii), text.size());
    std::size_t end = begin;
    for (std::size_t piece = 0; piece < FPieces.size() && end < text.size(); ++piece) {
        const std::size_t at = FindPiece(piece, text, end, ascii);
        end = at == std::string_view::npos ? text.size() : at + FitSize(piece, text, at);
    }
    if (ascii)
        return {begin, end};
    // Both ends are found in the form before either is mapped back: mapping reuses its storage.
    return {FForm.SourceOffset(line, begin), FForm.SourceOffset(line, end)};
}

std::optional<std::string_view> TWildPattern::FirstMatchingLine(std::string_view lines, bool ascii) const {
    if (ascii && FLiteral) {
        const TLiteralFinder& literal = *FLiteral;
        return FirstLineHolding(
            [&](std::size_t from) {
                return TNeedleSet::TFit{literal.Find(lines, from), literal.Size()};
            },
            lines, true);
    }
    const TNeedleSet* needles = FLook ? &FLook->Needles(TRawEncoding::Utf8) : nullptr;
    if (!ascii && needles && !needles->Empty()) {
        TNeedleSet::TScan scan(*needles, lines);
        return FirstLineHolding([&](std::size_t from) { return scan.Next(from); }, lines, false);
    }
    return FirstOfEveryLine(lines, ascii);
}

template <class NextFit>
std::optional<std::string_view> TWildPattern::FirstLineHolding(NextFit nextFit, std::string_view lines,
                                                               bool ascii) const {
    std::size_t from = 0;
    std::size_t lineStart = 0, lineEnd = 0; // the line of the last fit, kept while fits stay in it
    bool lineAscii = ascii;
    for (;;) {
        const TNeedleSet::TFit fit = nextFit(from);
        if (!fit.Found())
            return std::nullopt;
        const std::size_t at = fit.At;
        if (at >= lineEnd) {
            lineStart = at;
            while (lineStart > 0 && lines[lineStart - 1] != '\n' && lines[lineStart - 1] != '\r')
                --lineStart;
            lineEnd = std::min(lines.find_first_of(kLineBreaks, at), lines.size());
            lineAscii = ascii || IsAscii(lines.substr(lineStart, lineEnd - lineStart));
        }
        const std::string_view line = lines.substr(lineStart, lineEnd - lineStart);
        if (!lineAscii && FAroundAnchor) {
            if (MatchesAroundAnchor(line, at - lineStart, fit.Size))
                return line;
            from = at + 1; // the anchor may fit again further on in this line
            continue;
        }
        if (lineAscii ? (ascii && FLiteralIsEnough) || WildcardMatch(line, FPattern, FCaseSensitive)
                      : LineMatches(line))
            return line;
        from = lineEnd + 1; // the rest of this line was just compared in full
    }
}

std::optional<std::string_view> TWildPattern::FirstOfEveryLine(std::string_view lines, bool ascii) const {
    std::size_t lineStart = 0;
    while (lineStart < lines.size()) {
        const std::size_t lineEnd = std::min(lines.find_first_of(kLineBreaks, lineStart), lines.size());
        const std::string_view line = lines.substr(lineStart, lineEnd - lineStart);
        if (ascii ? WildcardMatch(line, FPattern, FCaseSensitive) : LineMatches(line))
            return line;
        const bool crlf = lineEnd + 1 < lines.size() && lines[lineEnd] == '\r' && lines[lineEnd + 1] == '\n';
        lineStart = lineEnd + (crlf ? 2 : 1);
    }
    return std::nullopt;
}
