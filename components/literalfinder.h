#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Finds a fixed byte string in a block of bytes, fast: two of its rarest bytes are compared at
// 32 positions at a time, and only where both fit is the whole string compared. Without
// `caseSensitive` only the ASCII letters are folded, as in WildcardMatch.
class TLiteralFinder {
public:
    // `literal` must not be empty.
    TLiteralFinder(std::string_view literal, bool caseSensitive);

    // The first occurrence in `text` at or after `from`, or std::string_view::npos.
    std::size_t Find(std::string_view text, std::size_t from) const noexcept;

    const std::string& Literal() const noexcept { return FLiteral; }

private:
    bool FitsAt(const char* at) const noexcept;

    std::string FLiteral;
    bool FCaseSensitive;
    // The two anchor bytes (offset in the literal, value; `fold` 0x20 when the byte is a letter
    // compared without case, which maps both cases onto the lower one and nothing else onto it).
    struct TAnchor {
        std::size_t offset;
        unsigned char value;
        unsigned char fold;
    };
    TAnchor FFirst, FSecond;
};
