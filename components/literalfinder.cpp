#include "literalfinder.h"

#include "asciicase.h"

#include <algorithm>
#include <immintrin.h>
#include <tuple>
#include <vector>

namespace {

constexpr char kAnyByte = '?';

bool IsAsciiLetter(unsigned char c) noexcept {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// How common a byte is in text, roughly (higher is more common), so that the anchors are bytes
// that seldom fit and the whole run is seldom compared.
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

TLiteralFinder::TVectors TLiteralFinder::BestVectors() noexcept {
    static const TVectors best = __builtin_cpu_supports("avx2") ? TVectors::Avx2 : TVectors::Sse2;
    return best;
}

TLiteralFinder::TLiteralFinder(std::string_view literal, bool caseSensitive, TVectors vectors)
    : FLiteral(literal), FCaseSensitive(caseSensitive), FVectors(vectors), FSlack(std::max(literal.size(), kHead)) {
    auto valueAndFold = [&](unsigned char c) {
        const bool folded = !caseSensitive && IsAsciiLetter(c);
        return std::pair<unsigned char, unsigned char>(folded ? (c | 0x20) : c, folded ? 0x20 : 0);
    };

    std::vector<std::size_t> fixed;
    for (std::size_t i = 0; i < literal.size(); ++i)
        if (literal[i] != kAnyByte)
            fixed.push_back(i);
    std::stable_sort(fixed.begin(), fixed.end(), [&](std::size_t a, std::size_t b) {
        return Commonness(literal[a], caseSensitive) < Commonness(literal[b], caseSensitive);
    });
    for (std::size_t k = 0; k < FAnchors.size(); ++k) {
        TAnchor& anchor = FAnchors[k];
        anchor.offset = fixed[k < fixed.size() ? k : 0];
        std::tie(anchor.value, anchor.fold) = valueAndFold(static_cast<unsigned char>(literal[anchor.offset]));
    }

    for (std::size_t i = 0; i < std::min(literal.size(), kHead); ++i) {
        if (literal[i] == kAnyByte)
            continue;
        std::tie(FHeadValue[i], FHeadFold[i]) = valueAndFold(static_cast<unsigned char>(literal[i]));
        FHeadMask |= 1u << i;
    }
}

bool TLiteralFinder::FitsAt(const char* at) const noexcept {
    for (std::size_t i = 0; i < FLiteral.size(); ++i) {
        const char want = FLiteral[i];
        if (want != kAnyByte && (FCaseSensitive ? at[i] != want : FoldAscii(at[i]) != FoldAscii(want)))
            return false;
    }
    return true;
}

// Only where 16 bytes may be read at `at`.
bool TLiteralFinder::FitsAtWithHeadLoad(const char* at) const noexcept {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i fold = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FHeadFold.data()));
    const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FHeadValue.data()));
    const auto fits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(text, fold), value)));
    if ((fits & FHeadMask) != FHeadMask)
        return false;
    return FLiteral.size() <= kHead || FitsAt(at);
}

std::size_t TLiteralFinder::FirstFit(const char* base, std::size_t start, std::uint64_t candidates) const noexcept {
    while (candidates != 0) {
        const std::size_t at = start + static_cast<std::size_t>(__builtin_ctzll(candidates));
        if (FitsAtWithHeadLoad(base + at))
            return at;
        candidates &= candidates - 1;
    }
    return std::string_view::npos;
}

// Both scans take as many starting positions per step as fit with FSlack bytes after the last,
// so every load stays inside the text; they leave `start` at the first position not looked at.
std::size_t TLiteralFinder::ScanSse2(const char* base, std::size_t& start, std::size_t size) const noexcept {
    __m128i values[3], folds[3];
    for (std::size_t k = 0; k < FAnchors.size(); ++k) {
        values[k] = _mm_set1_epi8(static_cast<char>(FAnchors[k].value));
        folds[k] = _mm_set1_epi8(static_cast<char>(FAnchors[k].fold));
    }
    auto fitsAnchor = [&](const char* at, std::size_t k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + FAnchors[k].offset));
        return _mm_cmpeq_epi8(_mm_or_si128(bytes, folds[k]), values[k]);
    };
    auto candidates16 = [&](const char* at) {
        const __m128i all = _mm_and_si128(_mm_and_si128(fitsAnchor(at, 0), fitsAnchor(at, 1)), fitsAnchor(at, 2));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(all)));
    };
    for (; start + 31 + FSlack <= size; start += 32) {
        const char* at = base + start;
        const std::uint64_t candidates = candidates16(at) | (candidates16(at + 16) << 16);
        if (candidates != 0) {
            const std::size_t found = FirstFit(base, start, candidates);
            if (found != std::string_view::npos)
                return found;
        }
    }
    return std::string_view::npos;
}

__attribute__((target("avx2"))) std::size_t TLiteralFinder::ScanAvx2(const char* base, std::size_t& start,
                                                                     std::size_t size) const noexcept {
    __m256i values[3], folds[3];
    for (std::size_t k = 0; k < FAnchors.size(); ++k) {
        values[k] = _mm256_set1_epi8(static_cast<char>(FAnchors[k].value));
        folds[k] = _mm256_set1_epi8(static_cast<char>(FAnchors[k].fold));
    }
    auto fitsAnchor = [&](const char* at, std::size_t k) __attribute__((target("avx2"))) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + FAnchors[k].offset));
        return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, folds[k]), values[k]);
    };
    auto candidates32 = [&](const char* at) __attribute__((target("avx2"))) {
        const __m256i all = _mm256_and_si256(_mm256_and_si256(fitsAnchor(at, 0), fitsAnchor(at, 1)), fitsAnchor(at, 2));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(all)));
    };
    for (; start + 63 + FSlack <= size; start += 64) {
        const char* at = base + start;
        const std::uint64_t candidates = candidates32(at) | (candidates32(at + 32) << 32);
        if (candidates != 0) {
            const std::size_t found = FirstFit(base, start, candidates);
            if (found != std::string_view::npos)
                return found;
        }
    }
    return std::string_view::npos;
}

std::size_t TLiteralFinder::Find(std::string_view text, std::size_t from) const noexcept {
    const std::size_t length = FLiteral.size();
    if (from > text.size() || text.size() - from < length)
        return std::string_view::npos;
    const char* base = text.data();
    std::size_t start = from;
    const std::size_t found =
        FVectors == TVectors::Avx2 ? ScanAvx2(base, start, text.size()) : ScanSse2(base, start, text.size());
    if (found != std::string_view::npos)
        return found;
    for (; start + length <= text.size(); ++start)
        if (FitsAt(base + start))
            return start;
    return std::string_view::npos;
}
