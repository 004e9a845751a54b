#include "literalfinder.h"

#include "wildcard.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace {

bool IsAsciiLetter(unsigned char c) noexcept {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// How common a byte is in text, roughly (higher is more common), so that the anchors are bytes
// that seldom fit and the whole literal is seldom compared.
int Commonness(unsigned char c, bool caseSensitive) noexcept {
    static constexpr std::string_view lettersByFrequency = "etaoinshrdlcumwfgypbvkjxqz";
    if (IsAsciiLetter(c)) {
        const int rank = static_cast<int>(lettersByFrequency.find(static_cast<char>(c | 0x20)));
        const bool upper = c < 'a';
        return (caseSensitive && upper ? 400 : 900) - 10 * rank;
    }
    if (c == ' ')
        return 1000;
    if (c == '\n' || c == '\r')
        return 600;
    if (c >= '0' && c <= '9')
        return 500;
    if (c < 0x20 || c >= 0x7f)
        return 50;
    return 300;
}

} // namespace

TLiteralFinder::TLiteralFinder(std::string_view literal, bool caseSensitive)
    : FLiteral(literal), FCaseSensitive(caseSensitive) {
    auto rarestExcept = [&](std::size_t skip) {
        std::size_t best = skip == 0 && literal.size() > 1 ? 1 : 0;
        for (std::size_t i = 0; i < literal.size(); ++i)
            if (i != skip && Commonness(literal[i], caseSensitive) < Commonness(literal[best], caseSensitive))
                best = i;
        return best;
    };
    auto anchorAt = [&](std::size_t offset) {
        const auto c = static_cast<unsigned char>(literal[offset]);
        const bool folded = !caseSensitive && IsAsciiLetter(c);
        return TAnchor{offset, static_cast<unsigned char>(folded ? (c | 0x20) : c),
                       static_cast<unsigned char>(folded ? 0x20 : 0)};
    };
    const std::size_t first = rarestExcept(std::string_view::npos);
    FFirst = anchorAt(first);
    FSecond = anchorAt(literal.size() > 1 ? rarestExcept(first) : first);
}

bool TLiteralFinder::FitsAt(const char* at) const noexcept {
    if (FCaseSensitive)
        return std::memcmp(at, FLiteral.data(), FLiteral.size()) == 0;
    for (std::size_t i = 0; i < FLiteral.size(); ++i)
        if (FoldAscii(at[i]) != FoldAscii(FLiteral[i]))
            return false;
    return true;
}

std::size_t TLiteralFinder::Find(std::string_view text, std::size_t from) const noexcept {
    const std::size_t length = FLiteral.size();
    if (from > text.size() || text.size() - from < length)
        return std::string_view::npos;
    const char* base = text.data();
    const std::size_t lastStart = text.size() - length;
    std::size_t start = from;

    // 32 starting positions per step; every load stays inside the text because the last of
    // them still leaves room for the whole literal.
    const __m128i firstValue = _mm_set1_epi8(static_cast<char>(FFirst.value));
    const __m128i firstFold = _mm_set1_epi8(static_cast<char>(FFirst.fold));
    const __m128i secondValue = _mm_set1_epi8(static_cast<char>(FSecond.value));
    const __m128i secondFold = _mm_set1_epi8(static_cast<char>(FSecond.fold));
    auto fits16 = [&](const char* at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + FFirst.offset));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + FSecond.offset));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstFold), firstValue),
                                           _mm_cmpeq_epi8(_mm_or_si128(b, secondFold), secondValue));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(both));
    };
    for (; start + 31 <= lastStart; start += 32) {
        const char* at = base + start;
        std::uint32_t candidates = fits16(at) | (fits16(at + 16) << 16);
        while (candidates != 0) {
            const int k = __builtin_ctz(candidates);
            if (FitsAt(at + k))
                return start + static_cast<std::size_t>(k);
            candidates &= candidates - 1;
        }
    }
    for (; start <= lastStart; ++start)
        if (FitsAt(base + start))
            return start;
    return std::string_view::npos;
}
