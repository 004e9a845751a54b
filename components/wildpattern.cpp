#include "wildpattern.h"

#include "wildcard.h"

#include <algorithm>

namespace {

constexpr std::string_view kLineBreaks = "\r\n";
constexpr std::string_view kWildcards = "*?";

// The longest run of bytes without a wildcard; empty when there is none.
std::string_view LongestLiteral(std::string_view pattern) {
    std::string_view longest;
    while (!pattern.empty()) {
        const std::size_t start = pattern.find_first_not_of(kWildcards);
        if (start == std::string_view::npos)
            break;
        pattern.remove_prefix(start);
        const std::string_view piece = pattern.substr(0, pattern.find_first_of(kWildcards));
        if (piece.size() > longest.size())
            longest = piece;
        pattern.remove_prefix(piece.size());
    }
    return longest;
}

} // namespace

TWildPattern::TWildPattern(std::string_view pattern, bool caseSensitive, TStrategy strategy)
    : FPattern(pattern.empty() ? std::string_view("*") : pattern), FCaseSensitive(caseSensitive) {
    const std::string_view literal = LongestLiteral(FPattern);
    if (strategy == TStrategy::EveryLine || literal.empty())
        return;
    FLiteral.emplace(literal, caseSensitive);
    // "*literal*" (any number of stars each side): a line holding the literal matches, unless
    // the literal holds a line break, which no line can.
    const std::string_view inner = std::string_view(FPattern).substr(FPattern.find_first_not_of('*'));
    const std::string_view core = inner.substr(0, inner.find_last_not_of('*') + 1);
    FLiteralIsEnough = core == literal && FPattern.front() == '*' && FPattern.back() == '*' &&
                       literal.find_first_of(kLineBreaks) == std::string_view::npos;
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
