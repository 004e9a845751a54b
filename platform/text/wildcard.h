#pragma once

#include "asciicase.h"
#include "utf8scan.h"

#include <cstddef>
#include <string_view>

// The one loop that compares a subject with a pattern of '*' (any run, also empty) and '?' (one
// character). What a character is and when two are the same is the step's: called as
// step(text, t, wanted) with t < text.size() and `wanted` a byte of the pattern other than '*', it
// gives the bytes of `text` from `t` that `wanted` takes, 0 when it does not fit there. The loop
// remembers the last '*' and retries one byte further on, which gives the answers of the plain
// recursive definition with work bounded by text length times pattern length.
template <class TStep>
inline bool WildcardMatchBy(std::string_view text, std::string_view pattern, TStep step) noexcept {
    std::size_t t = 0, p = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        std::size_t taken = 0;
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (taken = step(text, t, pattern[p])) != 0) {
            ++p;
            t += taken;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Bytes as they are: '?' takes one byte; without case, ASCII letters are folded (FoldAscii).
struct TByteStep {
    bool CaseSensitive;
    std::size_t operator()(std::string_view text, std::size_t t, char wanted) const noexcept {
        const bool same =
            wanted == '?' || (CaseSensitive ? wanted == text[t] : FoldAscii(wanted) == FoldAscii(text[t]));
        return same ? 1 : 0;
    }
};

// UTF-8 in comparable form (TComparableForm), where a character is the same as another when its
// bytes are: '?' takes one UTF-8 character, any other byte of the pattern one byte as TByteStep
// does. A star's next try may begin inside a character, but nothing of the pattern fits there: it
// begins with ASCII, a lead byte or '?', which refuses a trail byte. In a text cut inside its last
// character, '?' takes more bytes than are left: a fit then ends past the end, and fits no further.
struct TUtf8Step {
    bool CaseSensitive;
    std::size_t operator()(std::string_view text, std::size_t t, char wanted) const noexcept {
        if (wanted == '?')
            return IsUtf8Trail(text[t]) ? 0 : Utf8CharacterSize(text[t]);
        return TByteStep{CaseSensitive}(text, t, wanted);
    }
};

inline bool WildcardMatch(std::string_view text, std::string_view pattern, bool caseSensitive) noexcept {
    return WildcardMatchBy(text, pattern, TByteStep{caseSensitive});
}

inline bool WildcardMatchCharacters(std::string_view text, std::string_view pattern, bool caseSensitive) noexcept {
    return WildcardMatchBy(text, pattern, TUtf8Step{caseSensitive});
}
