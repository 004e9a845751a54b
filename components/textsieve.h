#pragma once

#include "wildpattern.h"

#include <string>
#include <string_view>

// Tells from the bytes of a file held in memory, before it is written anywhere, whether a search
// for a text (TMatch, with the same text and case) would find a matching line in that file: the
// bytes are read by the same rules as a file (DecodedText) and their lines compared with the same
// pattern. They are looked at before they are decoded (TRawLook): a text in an encoding that cannot
// spell what the pattern needs is turned down at once, and otherwise only the lines that hold a
// spelling of the pattern's chosen run, among the bytes as they are, are decoded and compared. Safe
// to use from several threads at once.
class TTextSieve {
public:
    // An empty `text` would match every line: nothing is sifted.
    TTextSieve(std::string_view text, bool caseSensitive);

    // False only when no line of a file of these bytes matches.
    bool MayMatch(std::string_view fileBytes) const noexcept;
    // Whether MayMatch ever says false.
    bool Sifts() const noexcept { return FSifts; }
    // Whether this sieve is the one for a search for `text` with `caseSensitive`.
    bool IsFor(std::string_view text, bool caseSensitive) const;

private:
    const TWildPattern& ThreadsPattern() const;
    bool AnyLineHolding(const TNeedleSet& needles, TRawEncoding encoding, std::string_view bytes) const;
    bool AnyLine(std::string_view fileBytes) const;

    std::string FText;
    std::string FPattern;
    bool FCaseSensitive;
    bool FSifts;
    TWildPattern FShared; // only its raw look is used, which is the same on every thread
};
