#pragma once

#include <string>
#include <string_view>
#include <vector>

// How a character of the comparable form (TComparableForm) can be spelt in a text before the
// text is brought to its form: the texts whose form is exactly that character (the character
// itself, its other cases without case, the characters that canonically decompose to it, and the
// canonically equivalent sequences of each, such as a letter with a combining accent). A search
// can then look for those spellings among a text's bytes as they are, before anything is decoded.
//
// That holds only for a character that no text brings into a form beside others: the I with a dot
// above is 'i' and a mark in a form without case, so an 'i' in a form may come from a text that
// holds no 'i' at all. So is a letter with an accent: a line may hold another mark between letter
// and accent, and its form is then the accented letter beside that mark (e, U+031B, U+0301 is é
// and U+031B). Such a character has no spellings that can be told, unless the characters next to
// it in a pattern rule out every such form (the 'i' of "in" is no I with a dot above, and no mark
// comes between the é of "ét" and its t).
class TFormSpellings {
public:
    // The spellings of `c`, a character of a form, as UTF-8 texts, `c`'s own first; empty when
    // some text brings `c` into a form beside other characters.
    static std::vector<std::string> Of(char32_t c, bool caseSensitive);
    // The spellings of the character at `at` of `piece`, a run of a pattern's form between stars
    // ('?' any one character): as Of, but a character brought beside others is spelt as one alone
    // where the piece's characters next to it rule out every form that brings it there (the α of
    // "αθ" is no ᾳ, whose form is αι).
    static std::vector<std::string> InPiece(std::u32string_view piece, std::size_t at, bool caseSensitive);

    // The bytes of Windows-1252 whose character's form is `c`: how `c` is spelt in a text of that
    // encoding, which has no combining marks. Empty when the form of a byte holds `c` beside others.
    static std::vector<unsigned char> InWindows1252(char32_t c, bool caseSensitive);
    // Whether the form of a text in Windows-1252 can hold `c` at all, alone or beside others.
    static bool Windows1252Holds(char32_t c, bool caseSensitive);
};
