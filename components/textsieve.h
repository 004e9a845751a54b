#pragma once

#include "lineexcerpt.h"
#include "rawalong.h"
#include "wildpattern.h"

#include <optional>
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

    // What the bytes of a file were found to hold.
    struct TFound {
        enum class TKind {
            Nothing, // no line matches
            Match,   // Line matches, and no line before it does
            Unsure,  // the sieve could not tell (out of memory, say): the file is to be read
        } Kind = TKind::Unsure;
        TLineExcerpt Line; // as TMatch::HitLine gives it, for a Match
    };
    TFound Look(std::string_view fileBytes) const noexcept;
    // False only when no line of a file of these bytes matches.
    bool MayMatch(std::string_view fileBytes) const noexcept { return Look(fileBytes).Kind != TFound::TKind::Nothing; }
    // Whether MayMatch ever says false.
    bool Sifts() const noexcept { return FSifts; }
    // Whether this sieve is the one for a search for `text` with `caseSensitive`.
    bool IsFor(std::string_view text, bool caseSensitive) const;

    // The bytes of one file as they come, piece by piece, for a file too large to hold whole: false
    // in the end only when no line of it can match. It looks for the spellings of the pattern's run
    // as Look does (TRawAlong), but does not compare the lines around them: a fit is enough to read
    // the file.
    class TAlong {
    public:
        explicit TAlong(const TTextSieve& sieve);
        void Piece(std::string_view bytes);
        bool MayMatch() const;

    private:
        std::optional<TRawAlong> FRaw; // none when the sieve sifts nothing
    };

private:
    const TWildPattern& ThreadsPattern() const;
    TFound FirstLineHolding(const TNeedleSet& needles, TRawEncoding encoding, std::string_view bytes) const;
    TFound FirstLine(std::string_view fileBytes) const;
    TFound Found(std::string_view line) const;

    std::string FText;
    std::string FPattern;
    bool FCaseSensitive;
    bool FSifts;
    TWildPattern FShared; // only its raw look is used, which is the same on every thread
};
