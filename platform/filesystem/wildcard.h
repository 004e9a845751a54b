#pragma once

#include <cstddef>
#include <string_view>

// Compares `text` with a pattern of '*' (any run, also empty) and '?' (exactly one byte).
// Without `caseSensitive` only the ASCII letters a-z and A-Z are folded; every other byte
// compares as it is. The iterative form remembers the last '*' and retries from there, which
// gives the answers of the plain recursive definition with work bounded by
// text length times pattern length.
inline char FoldAscii(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal byte for byte, but for the case of ASCII letters.
inline bool SameIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

inline bool WildcardMatch(std::string_view text, std::string_view pattern, bool caseSensitive) noexcept {
    std::size_t t = 0, p = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' ||
                    (caseSensitive ? pattern[p] == text[t] : FoldAscii(pattern[p]) == FoldAscii(text[t])))) {
            ++p;
            ++t;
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
