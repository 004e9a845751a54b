#pragma once

#include <array>
#include <string>
#include <string_view>

// The form in which the matcher compares text beyond ASCII, and the name masks compare names. A
// search text and each line, or a name and a pattern, are brought to it: canonically composed (NFC),
// and without case with every character simply case-folded (one character to one: ß stays ß). Text
// that is all ASCII is its own form: the comparisons fold ASCII letters themselves, so that such text
// needs no work at all. Texts that are canonically equivalent (é composed or as e and a combining
// accent), and without case texts that differ only in case, have the same form.
class TComparableForm {
public:
    explicit TComparableForm(bool caseSensitive) : FCaseSensitive(caseSensitive) {}

    // The form of `text`, which must be UTF-8: `text` itself when it is ASCII, otherwise storage that
    // the next call reuses.
    std::string_view Of(std::string_view text);

    // Where in `text` the character lies whose form begins at `formOffset` in the form of `text`, to
    // the precision of a base character with its marks; text.size() past the end.
    std::size_t SourceOffset(std::string_view text, std::size_t formOffset);

    // Whether `c` begins a run of characters whose form does not depend on what comes before it.
    bool StartsSegment(char32_t c) const noexcept;

    // Whether the ASCII character `c` can stand in a form for a character that is not ASCII (K for
    // the Kelvin sign, s for the long s without case): a search cannot be narrowed down by looking
    // for such a character among the bytes as they are.
    bool ComesFromOthers(char c) const;
    // Those characters, with and without case. Unicode's data decide them: the Greek question mark
    // and varia decompose to ';' and '`', the Kelvin sign to 'K'; without case the long s folds to
    // 's', the I with a dot above decomposes to an 'i' and a mark, and each letter stands for both
    // its cases. Finding them in ICU's data takes milliseconds at every start, so they are written
    // here, and the tests find them in ICU's data again to hold them to it.
    static constexpr std::string_view AsciiFromOthersWithCase = ";K`";
    static constexpr std::string_view AsciiFromOthersWithoutCase = ";IKS`iks";

private:
    bool FCaseSensitive;
    const std::array<char32_t, 0x300>* FQuick = nullptr; // set on first need
    std::string FDecomposed, FFolded, FForm;             // scratch, kept to reuse their storage
};
