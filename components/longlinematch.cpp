#include "longlinematch.h"

#include "utf8scan.h"

#include <algorithm>

void TLongLineMatch::Begin() {
    FPiece = 0;
    FCarry.clear();
    FOffset = 0;
    FMatchStart.reset();
    if (FPattern.PieceCount() == 0)
        FMatchStart = 0;
    FKnown.clear();
    FKnownStart = 0;
}

bool TLongLineMatch::Feed(std::string_view part, bool ascii) {
    if (FPiece < FPattern.PieceCount())
        Search(part, ascii);
    Keep(part);
    FOffset += part.size();
    return FPiece == FPattern.PieceCount();
}

void TLongLineMatch::Search(std::string_view part, bool ascii) {
    std::size_t from = 0; // in `part`: where the piece looked for may begin
    while (FPiece < FPattern.PieceCount()) {
        const std::size_t size = FPattern.PieceSize(FPiece);
        std::size_t at = std::string_view::npos; // in the line
        std::size_t end = 0;                     // in the line: where the fit at `at` ends
        if (!FCarry.empty()) {
            // Starts in the carry are tried against the carry and the part's first bytes.
            FJoint.assign(FCarry).append(part.substr(0, size - 1));
            const std::size_t inJoint = FPattern.FindPiece(FPiece, FJoint, 0, IsAscii(FJoint));
            if (inJoint == std::string_view::npos && part.size() < size - 1) {
                FCarry.assign(FJoint, FJoint.size() - std::min(FJoint.size(), size - 1));
                return;
            }
            if (inJoint != std::string_view::npos) {
                at = FOffset - FCarry.size() + inJoint;
                end = at + FPattern.FitSize(FPiece, FJoint, inJoint);
            }
            FCarry.clear();
        }
        if (at == std::string_view::npos) {
            const std::size_t inPart = FPattern.FindPiece(FPiece, part, from, ascii);
            if (inPart == std::string_view::npos) {
                FCarry.assign(part.substr(std::max(from, part.size() - std::min(part.size(), size - 1))));
                return;
            }
            at = FOffset + inPart;
            end = at + FPattern.FitSize(FPiece, part, inPart);
        }
        if (FPiece == 0)
            FMatchStart = at;
        from = end - FOffset;
        ++FPiece;
    }
}

// Holds on to the bytes an excerpt may need: before the match is known, the last ones that could
// come before it; after, those up to one byte past its end, so that a cut after it shows.
void TLongLineMatch::Keep(std::string_view part) {
    if (!FMatchStart) {
        const std::size_t keep = kHitExcerptLimit + FPattern.LongestPiece();
        FKnown.append(part.substr(part.size() - std::min(part.size(), keep)));
        const std::size_t drop = FKnown.size() - std::min(FKnown.size(), keep);
        FKnown.erase(0, drop);
        FKnownStart = FOffset + part.size() - FKnown.size();
        return;
    }
    if (FKnown.empty())
        FKnownStart = FOffset;
    const std::size_t wantedEnd = *FMatchStart + kHitExcerptLimit + 1;
    const std::size_t knownEnd = FKnownStart + FKnown.size(); // FOffset while bytes are still wanted
    if (knownEnd < wantedEnd)
        FKnown.append(part.substr(0, wantedEnd - knownEnd));
}

bool TLongLineMatch::ExcerptComplete() const noexcept {
    return FMatchStart && FKnownStart + FKnown.size() > *FMatchStart + kHitExcerptLimit;
}

TLineExcerpt TLongLineMatch::Excerpt(bool lineEnded) const {
    return ExcerptOf(FKnown, FKnownStart, FMatchStart.value_or(0), lineEnded);
}
