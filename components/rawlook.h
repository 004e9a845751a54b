#pragma once

#include "needleset.h"

#include <cstddef>
#include <optional>
#include <string_view>

// How a text's bytes are read, by TTextDecoder's rules, when they have no byte order mark.
enum class TRawEncoding { Utf8, Windows1252 };

// Where in a text's bytes as they are a line that matches a pattern may lie, found before anything
// is decoded. A run of the pattern's characters (between its wildcards) is looked for in every
// spelling it may have in the text's encoding (TFormSpellings): a matching line holds one of them
// among its bytes, so only the lines around a fit need to be decoded and compared. The run is
// chosen among those whose characters are all spelt alone, as long as it has few spellings; the
// characters after it that are spelt alone too are compared where it fits, in any of their
// spellings. A pattern that needs a character that an encoding cannot spell at all matches no text
// in it.
class TRawLook {
public:
    // `pattern` in comparable form (TComparableForm), as TWildPattern holds it: '*' any run, '?'
    // one character.
    TRawLook(std::string_view pattern, bool caseSensitive);

    // False when no text in `encoding` can hold a line that matches.
    bool CanMatch(TRawEncoding encoding) const noexcept;
    // The spellings of the run chosen for `encoding`; empty when there is none to look for, and
    // every line must then be compared.
    const TNeedleSet& Needles(TRawEncoding encoding) const noexcept;

    // Where the run chosen for UTF-8 lies in its piece between stars: how many of the piece's
    // characters come before it and after it ('?' counts one). None without a run.
    struct TPlace {
        std::size_t Piece = 0; // among the pieces between stars that are not empty
        std::size_t Before = 0, After = 0;
    };
    const std::optional<TPlace>& Utf8Place() const noexcept { return FUtf8Place; }

private:
    struct TLook {
        bool CanMatch = true;
        TNeedleSet Needles;
    };
    TLook FUtf8, FWindows1252;
    std::optional<TPlace> FUtf8Place;
};
