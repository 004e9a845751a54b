#include "wildpattern.h"

#include "wildcard.h"

#include <algorithm>

namespace {

constexpr std::string_view kLineBreaks = "\r\n";

// How many bytes of a piece must be exactly so ('?' takes any byte).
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
    : FPattern(pattern.empty() ? std::string_view("*") : pattern), FCaseSensitive(caseSensitive) {
    const bool literalFirst = strategy == TStrategy::LiteralFirst;
    for (const std::string_view piece : SplitAtStars(FPattern)) {
        if (piece.empty())
            continue;
        TPiece& added = FPieces.emplace_back(TPiece{std::string(piece), std::nullopt});
        if (literalFirst && FixedBytes(piece) != 0)
            added.Finder.emplace(piece, caseSensitive);
        FLongestPiece = std::max(FLongestPiece, piece.size());
    }

    const std::string_view piece = BestPiece(FPattern);
    if (!literalFirst || piece.empty())
        return;
    FLiteral.emplace(piece, caseSensitive);
    // "*piece*" (any number of stars each side) with a piece of fixed bytes only: a line holding
    // the piece matches, unless the piece holds a line break, which no line can.
    const std::string_view inner = std::string_view(FPattern).substr(FPattern.find_first_not_of('*'));
    const std::string_view core = inner.substr(0, inner.find_last_not_of('*') + 1);
    FLiteralIsEnough = core == piece && FPattern.front() == '*' && FPattern.back() == '*' &&
                       FixedBytes(piece) == piece.size() && piece.find_first_of(kLineBreaks) == std::string_view::npos;
}

bool TWildPattern::Matches(std::string_view subject) const noexcept {
    return WildcardMatch(subject, FPattern, FCaseSensitive);
}

bool TWildPattern::FitsAt(std::string_view piece, const char* at) const noexcept {
    for (std::size_t i = 0; i < piece.size(); ++i)
        if (piece[i] != '?' && (FCaseSensitive ? at[i] != piece[i] : FoldAscii(at[i]) != FoldAscii(piece[i])))
            return false;
    return true;
}

std::size_t TWildPattern::FindPiece(std::size_t piece, std::string_view text, std::size_t from) const noexcept {
    const TPiece& wanted = FPieces[piece];
    if (wanted.Finder)
        return wanted.Finder->Find(text, from);
    for (std::size_t start = from; start <= text.size() && text.size() - start >= wanted.Text.size(); ++start)
        if (FitsAt(wanted.Text, text.data() + start))
            return start;
    return std::string_view::npos;
}

std::size_t TWildPattern::MatchStart(std::string_view subject) const noexcept {
    return FPieces.empty() ? 0 : std::min(FindPiece(0, subject, 0), subject.size());
}

std::optional<std::string_view> TWildPattern::FirstMatchingLine(std::string_view lines) const noexcept {
    return FLiteral ? FirstLineHoldingLiteral(lines) : FirstOfEveryLine(lines);
}

std::optional<std::string_view> TWildPattern::FirstLineHoldingLiteral(std::string_view lines) const noexcept {
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = FLiteral->Find(lines, from);
        if (at == std::string_view::npos)
            return std::nullopt;
        const std::size_t before = at == 0 ? std::string_view::npos : lines.find_last_of(kLineBreaks, at - 1);
        const std::size_t lineStart = before == std::string_view::npos ? 0 : before + 1;
        const std::size_t lineEnd = std::min(lines.find_first_of(kLineBreaks, at), lines.size());
        const std::string_view line = lines.substr(lineStart, lineEnd - lineStart);
        if (FLiteralIsEnough || Matches(line))
            return line;
        from = lineEnd + 1; // the rest of this line was just compared in full
    }
}

std::optional<std::string_view> TWildPattern::FirstOfEveryLine(std::string_view lines) const noexcept {
    std::size_t lineStart = 0;
    while (lineStart < lines.size()) {
        const std::size_t lineEnd = std::min(lines.find_first_of(kLineBreaks, lineStart), lines.size());
        const std::string_view line = lines.substr(lineStart, lineEnd - lineStart);
        if (Matches(line))
            return line;
        const bool crlf = lineEnd + 1 < lines.size() && lines[lineEnd] == '\r' && lines[lineEnd + 1] == '\n';
        lineStart = lineEnd + (crlf ? 2 : 1);
    }
    return std::nullopt;
}
