/*
 * Decides from undecoded bytes whether a text can be ruled out for a pattern, following UTF-8 and
 * Windows-1252 side by side. The first three bytes are held back until they show whether there is
 * a mark; a marked text needs no further work and may match. Otherwise the bytes pass through the
 * UTF-8 check and then the search, which carries a tail from piece to piece. The answer combines
 * the fits found with the encodings that the checked bytes still allow.
 */
#include "rawalong.h"

#include "textdecoder.h"

#include <algorithm>

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool AnyFit(const TNeedleSet& needles, std::string_view text) {
    TNeedleSet::TScan scan(needles, text);
    return scan.Next(0).Found();
}

} // namespace

TRawAlong::TRawAlong(const TRawLook& look) {
    for (const TRawEncoding encoding : {TRawEncoding::Utf8, TRawEncoding::Windows1252}) {
        TEncoding& each = FEncodings[encoding == TRawEncoding::Utf8 ? 0 : 1];
        if (!look.CanMatch(encoding))
            continue;
        each.Needles = &look.Needles(encoding);
        each.Blind = each.Needles->Empty();
        FTells = FTells && !each.Blind;
        // A spelling of n bytes that straddles two pieces has at most n - 1 of them before the
        // border, so the longest spelling of either encoding sets the overlap.
        if (!each.Blind)
            FOverlap = std::max(FOverlap, each.Needles->MostSize() - 1);
    }
    const TEncoding& utf8 = FEncodings[0];
    TEncoding& windows1252 = FEncodings[1];
    windows1252.SameAsUtf8 = utf8.Needles && windows1252.Needles && !utf8.Blind && !windows1252.Blind &&
                             windows1252.Needles->SameRuns(*utf8.Needles);
}

void TRawAlong::Piece(std::string_view bytes) {
    if (FMarked)
        return;
    // A mark has at most three bytes, which may come in more than one piece.
    if (FHead.size() < kUtf8Mark.size()) {
        const std::size_t taken = std::min(kUtf8Mark.size() - FHead.size(), bytes.size());
        FHead.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (FHead.size() < kUtf8Mark.size() || TellMark())
            return;
        // The held bytes go first, so that check, search and tail see the text in order.
        Take(FHead);
    }
    Take(bytes);
}

bool TRawAlong::TellMark() {
    FMarked = MarkedUtf16(FHead) || FHead.starts_with(kUtf8Mark);
    return FMarked;
}

void TRawAlong::Take(std::string_view bytes) {
    // The check comes first, so that a piece which breaks UTF-8 is no longer searched for UTF-8
    // spellings alone.
    Check(bytes);
    Scan(bytes);
}

void TRawAlong::Check(std::string_view bytes) {
    if (!FUtf8 || FChecked >= kCheckedBytes)
        return;
    const std::size_t taken = std::min(bytes.size(), kCheckedBytes - FChecked);
    FUtf8 = FUtf8Check.Feed(bytes.substr(0, taken));
    FChecked += taken;
}

bool TRawAlong::Fits(const TNeedleSet& needles, std::string_view bytes) {
    // With an overlap of 4, a 5-byte spelling that has 2 bytes in the tail and 3 in this piece is
    // found only in the joint.
    FJoint.assign(FTail).append(bytes.substr(0, std::min(FOverlap, bytes.size())));
    return AnyFit(needles, FJoint) || AnyFit(needles, bytes);
}

void TRawAlong::Scan(std::string_view bytes) {
    if (bytes.empty())
        return;
    TEncoding& utf8 = FEncodings[0];
    TEncoding& windows1252 = FEncodings[1];
    const auto looksFor = [](const TEncoding& each) { return each.Needles && !each.Blind && !each.Fit; };
    // Spellings of UTF-8 in bytes that are not UTF-8 tell nothing.
    const bool inUtf8 = looksFor(utf8) && FUtf8;
    const bool inWindows1252 = looksFor(windows1252);
    if (windows1252.SameAsUtf8) {
        if (inUtf8 || inWindows1252) {
            const bool fit = Fits(*utf8.Needles, bytes);
            utf8.Fit = utf8.Fit || fit;
            windows1252.Fit = windows1252.Fit || fit;
        }
    } else {
        if (inUtf8)
            utf8.Fit = Fits(*utf8.Needles, bytes);
        if (inWindows1252)
            windows1252.Fit = Fits(*windows1252.Needles, bytes);
    }
    if (bytes.size() >= FOverlap) {
        FTail.assign(bytes.substr(bytes.size() - FOverlap));
    } else {
        // Short pieces add up: with an overlap of 4, tail "abc" and piece "de" give "abcde", cut
        // to "bcde".
        FTail.append(bytes);
        FTail.erase(0, FTail.size() - std::min(FTail.size(), FOverlap));
    }
}

// Beyond the bytes checked, a text may be either; within them, a text that is UTF-8 throughout is
// read as nothing else.
bool TRawAlong::MayBeUtf8() const noexcept {
    // A whole text that ends inside a character is not UTF-8; at the limit, the check may merely
    // have stopped in mid-character, which tells nothing.
    return FUtf8 && (FChecked >= kCheckedBytes || !FUtf8Check.InsideCharacter());
}

bool TRawAlong::MayBeWindows1252() const noexcept {
    return !FUtf8 || FChecked >= kCheckedBytes || FUtf8Check.InsideCharacter();
}

bool TRawAlong::Answer() const noexcept {
    const auto may = [](const TEncoding& each) { return each.Needles && (each.Blind || each.Fit); };
    return (MayBeUtf8() && may(FEncodings[0])) || (MayBeWindows1252() && may(FEncodings[1]));
}

bool TRawAlong::MayMatch() const {
    if (FMarked)
        return true;
    if (FHead.size() < kUtf8Mark.size()) {
        // A text shorter than a mark: its bytes are looked at as a whole.
        if (MarkedUtf16(FHead))
            return true;
        // Works on a copy, as the head must stay untaken here: more bytes may still come and
        // complete a mark.
        TRawAlong whole = *this;
        whole.Take(FHead);
        return whole.Answer();
    }
    return Answer();
}
