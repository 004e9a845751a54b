#pragma once

#include <cstddef>
#include <string_view>

// Case without regard to anything beyond ASCII: only the letters a-z and A-Z are folded, every
// other byte compares as it is. For text whose encoding is unknown or of no matter (settings keys,
// paths, names that are not UTF-8), and for ASCII text, which is its own comparable form.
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
