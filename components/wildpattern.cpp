#include "wildpattern.h"

#include "wildcard.h"

#include <algorithm>

namespace {

constexpr std::string_view kLineBreaks = "\r\n";

// How many bytes of a piece must be exactly so ('?' takes any byte).
std::size_t FixedBytes(std::string_view piece) {
    return piece.size() - static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '?'));
}

// Of the pieces between stars, the one with the most fixed bytes: a line can match only where
// that piece fits. Empty when no piece has a fixed byte.
std::string_view BestPiece(std::string_view pattern) {
    std::string_view best;
    for (std::size_t start = 0; start <= pattern.size();) {
        const std::size_t star = std::min(pattern.find('*', start), pattern.size());
        const std::string_view piece = pattern.substr(start, star - start);
        if (FixedBytes(piece) > FixedBytes(best))
            best = piece;
        start = star + 1;
    }
    return best;
}

} // namespace

TWildPattern::TWildPattern(std::string_view pattern, bool caseSensitive, TStrategy strategy)
    : FPattern(pattern.empty() ? std::string_view("*") : pattern), FCaseSensitive(caseSensitive) {
    const std::string_view piece = BestPiece(FPattern);
    if (strategy == TStrategy::EveryLine || piece.empty())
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

bool TWildPattern::AnyLineMatches(std::string_view lines) const noexcept {
    return FLiteral ? AnyLineHoldingLiteralMatches(lines) : AnyOfEveryLineMatches(lines);
}

bool TWildPattern::AnyLineHoldingLiteralMatches(std::string_view lines) const noexcept {
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = FLiteral->Find(lines, from);
        if (at == std::string_view::npos)
            return false;
        if (FLiteralIsEnough)
            return true;
        const std::size_t before = at == 0 ? std::string_view::npos : lines.find_last_of(kLineBreaks, at - 1);
        const std::size_t lineStart = before == std::string_view::npos ? 0 : before + 1;
        const std::size_t lineEnd = std::min(lines.find_first_of(kLineBreaks, at), lines.size());
        if (Matches(lines.substr(lineStart, lineEnd - lineStart)))
            return true;
        from = lineEnd + 1; // the rest of this line was just compared in full
    }
}

bool TWildPattern::AnyOfEveryLineMatches(std::string_view lines) const noexcept {
    std::size_t lineStart = 0;
    while (lineStart < lines.size()) {
        const std::size_t lineEnd = std::min(lines.find_first_of(kLineBreaks, lineStart), lines.size());
        if (Matches(lines.substr(lineStart, lineEnd - lineStart)))
            return true;
        const bool crlf = lineEnd + 1 < lines.size() && lines[lineEnd] == '\r' && lines[lineEnd + 1] == '\n';
        lineStart = lineEnd + (crlf ? 2 : 1);
    }
    return false;
}
