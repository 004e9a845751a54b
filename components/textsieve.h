#pragma once

#include "wildpattern.h"

#include <string>
#include <string_view>

// Tells from the bytes of a file held in memory, before it is written anywhere, whether a search
// for a text (TMatch, with the same text and case) would find a matching line in that file: the
// bytes are decoded by the same rules as a file (DecodedText) and their lines compared with the
// same pattern. Most bytes are turned down at once: a matching line holds the pattern's anchor
// (TWildPattern::Anchor) among its bytes, and reading a text as UTF-8 or Windows-1252 keeps each
// ASCII byte as the character it is. Safe to use from several threads at once.
class TTextSieve {
public:
    // An empty `text` would match every line: nothing is sifted.
    TTextSieve(std::string_view text, bool caseSensitive);

    // False only when no line of a file of these bytes matches.
    bool MayMatch(std::string_view fileBytes) const noexcept;
    // Whether MayMatch ever says false.
    bool Sifts() const noexcept { return FSifts; }

private:
    const TWildPattern& ThreadsPattern() const;

    std::string FPattern;
    bool FCaseSensitive;
    bool FSifts;
    TWildPattern FShared; // only its anchor is used, which is the same on every thread
};
