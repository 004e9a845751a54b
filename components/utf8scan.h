#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The offset of the first byte of `text` at or above 0x80, or text.size() when it is all ASCII.
std::size_t FirstNonAscii(std::string_view text) noexcept;

inline bool IsAscii(std::string_view text) noexcept {
    return FirstNonAscii(text) == text.size();
}

// Checks that bytes arriving in pieces are UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF); a character may be split between two pieces.
class TUtf8Check {
public:
    // Takes the next piece; false as soon as the bytes so far cannot be UTF-8. `firstNonAscii`, when
    // given, is set to the offset of the piece's first byte beyond ASCII, or its size when none.
    bool Feed(std::string_view bytes, std::size_t* firstNonAscii = nullptr) noexcept;
    // The bytes so far end inside a character: at the end of a text, that makes it not UTF-8.
    bool InsideCharacter() const noexcept { return FPendingSize != 0; }
    bool SawNonAscii() const noexcept { return FSawNonAscii; }

private:
    std::array<char, 4> FPending{}; // the start of a character that the last piece cut
    std::size_t FPendingSize = 0;
    bool FSawNonAscii = false;
};
