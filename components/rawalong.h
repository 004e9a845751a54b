#pragma once

#include "rawlook.h"
#include "utf8scan.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Tells from a text's bytes as they come, piece by piece, and before anything is decoded, whether a
// line of the text may match a pattern (TRawLook): it may only when the bytes hold a spelling of the
// pattern's run in an encoding they may be read in. Both encodings of a text without a byte order
// mark are looked at, as a late byte may yet decide between them; only the first bytes are checked
// for UTF-8, which is what tells binary bytes from text at once, so that a long text costs a pass of
// each encoding's search and no check. A text with a mark is decoded whole: it may always match.
class TRawAlong {
public:
    explicit TRawAlong(const TRawLook& look);

    // Whether MayMatch can ever say false: not when an encoding that may hold a match has no
    // spelling to look for.
    bool Tells() const noexcept { return FTells; }

    // The bytes that follow those given so far.
    void Piece(std::string_view bytes);

    // False only when no line of a text of the bytes given so far, taken as its whole, can match.
    // Once a fit is found it is true for every longer text but one that a later byte shows to be read
    // in another encoding.
    bool MayMatch() const;

private:
    // The bytes that are checked for UTF-8: beyond them, the text is taken as maybe UTF-8.
    static constexpr std::size_t kCheckedBytes = 64 * 1024;

    struct TEncoding {
        const TNeedleSet* Needles = nullptr; // null when this encoding cannot hold a match
        bool Blind = false;                  // it may hold one, but there is no spelling to look for
        bool SameAsUtf8 = false;             // its spellings are those of UTF-8, looked for once
        bool Fit = false;
    };

    bool TellMark();
    void Take(std::string_view bytes);
    void Check(std::string_view bytes);
    void Scan(std::string_view bytes);
    bool Fits(const TNeedleSet& needles, std::string_view bytes);
    bool MayBeUtf8() const noexcept;
    bool MayBeWindows1252() const noexcept;
    bool Answer() const noexcept;

    std::array<TEncoding, 2> FEncodings; // UTF-8, Windows-1252
    bool FTells = true;
    std::size_t FOverlap = 0; // the bytes a spelling may take before a piece's start
    std::string FHead;        // the first bytes, until they tell whether the text has a mark
    bool FMarked = false;
    TUtf8Check FUtf8Check;
    std::size_t FChecked = 0; // bytes checked for UTF-8
    bool FUtf8 = true;        // they are UTF-8
    std::string FTail;        // the last bytes seen, where a spelling may begin that the next piece ends
    std::string FJoint;       // scratch: the tail and the start of the next piece
};
