#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The offset of the first byte of `text` at or above 0x80, or text.size() when it is all ASCII.
std::size_t FirstNonAscii(std::string_view text) noexcept;

inline bool IsAscii(std::string_view text) noexcept {
    // A short text (a name, a line of a few words) is looked at here a word at a time, the last
    // word overlapping the one before, which spares the call, the choice of vector width and a loop
    // over the last bytes.
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    if (size > 64)
        return FirstNonAscii(text) == size;
    const auto load = [bytes]<class TWord>(TWord, std::size_t at) {
        TWord word;
        std::memcpy(&word, bytes + at, sizeof word);
        return word;
    };
    if (size >= 8) {
        std::uint64_t any = load(std::uint64_t{}, size - 8);
        for (std::size_t at = 0; at + 8 < size; at += 8)
            any |= load(std::uint64_t{}, at);
        return (any & 0x8080808080808080u) == 0;
    }
    if (size >= 4)
        return ((load(std::uint32_t{}, 0) | load(std::uint32_t{}, size - 4)) & 0x80808080u) == 0;
    unsigned any = 0;
    for (std::size_t at = 0; at < size; ++at)
        any |= static_cast<unsigned char>(bytes[at]);
    return any < 0x80;
}

// Whether the whole of `bytes` is UTF-8.
bool IsUtf8(std::string_view bytes) noexcept;

// The characters of `utf8`, each stretch of bytes that is not UTF-8 read as U+FFFD.
std::u32string CodePoints(std::string_view utf8);

inline bool IsUtf8Trail(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bytes of the UTF-8 character that begins with `lead`.
inline std::size_t Utf8CharacterSize(char lead) noexcept {
    const auto byte = static_cast<unsigned char>(lead);
    return byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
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
