#include "utf8scan.h"

#include "utf8vectors.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace {

// Where the byte-by-byte look at the end begins: the first block of 64 (SSE2) or 128 (AVX2) bytes
// that holds a byte beyond ASCII, or the start of the blocks too short to take.
std::size_t AsciiBlocksSse2(const char* base, std::size_t size) noexcept {
    std::size_t at = 0;
    for (; at + 64 <= size; at += 64) {
        const auto* block = reinterpret_cast<const __m128i*>(base + at);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                         _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
        if (_mm_movemask_epi8(any) != 0)
            break;
    }
    return at;
}

__attribute__((target("avx2"))) std::size_t AsciiBlocksAvx2(const char* base, std::size_t size) noexcept {
    std::size_t at = 0;
    for (; at + 128 <= size; at += 128) {
        const auto* block = reinterpret_cast<const __m256i*>(base + at);
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(block), _mm256_loadu_si256(block + 1)),
                            _mm256_or_si256(_mm256_loadu_si256(block + 2), _mm256_loadu_si256(block + 3)));
        if (_mm256_movemask_epi8(any) != 0)
            break;
    }
    return at;
}

} // namespace

std::size_t FirstNonAscii(std::string_view text) noexcept {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const char* const base = text.data();
    std::size_t at = avx2 ? AsciiBlocksAvx2(base, text.size()) : AsciiBlocksSse2(base, text.size());
    for (; at < text.size(); ++at)
        if (static_cast<unsigned char>(base[at]) >= 0x80)
            return at;
    return text.size();
}

namespace {

enum class TStep { Character, Cut, Invalid };

// Reads the character that begins at `at`, a byte at or above 0x80, and moves `at` past it. Cut:
// the bytes from `at` to the end are a valid start of a character that goes on beyond them.
TStep NextCharacter(const char* bytes, std::size_t& at, std::size_t size) noexcept {
    auto i = static_cast<std::int32_t>(at);
    const auto length = static_cast<std::int32_t>(size);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(bytes), i, length, c);
    const bool reachedEnd = i == length;
    at = static_cast<std::size_t>(i);
    if (c >= 0)
        return TStep::Character;
    // U8_NEXT stops before the first byte that cannot go on; having taken every byte, what it
    // took is a true start of a character.
    return reachedEnd ? TStep::Cut : TStep::Invalid;
}

// The offset of the first byte at or after `at` beyond ASCII. Between the letters beyond ASCII of
// European text the runs of ASCII are short: eight bytes a step at first, the vector look only
// for a long run.
std::size_t SkipAscii(std::string_view bytes, std::size_t at) noexcept {
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    for (std::size_t steps = 0; steps < 8 && at + 8 <= bytes.size(); ++steps, at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        if ((word & highBits) != 0)
            return at + static_cast<std::size_t>(__builtin_ctzll(word & highBits)) / 8;
    }
    return at + FirstNonAscii(bytes.substr(at));
}

} // namespace

bool TUtf8Check::Feed(std::string_view bytes, std::size_t* firstNonAscii) noexcept {
    std::size_t at = 0;
    std::size_t first = bytes.size();
    if (FPendingSize != 0) {
        const std::size_t taken = std::min(bytes.size(), FPending.size() - FPendingSize);
        std::memcpy(FPending.data() + FPendingSize, bytes.data(), taken);
        const std::size_t size = FPendingSize + taken;
        std::size_t end = 0;
        switch (NextCharacter(FPending.data(), end, size)) {
        case TStep::Invalid:
            return false;
        case TStep::Cut:
            FPendingSize = size;
            if (firstNonAscii)
                *firstNonAscii = 0;
            return true;
        case TStep::Character:
            at = end - FPendingSize;
            FPendingSize = 0;
            first = 0;
        }
    }
    // Long stretches are checked a block at a time; runs of ASCII are skipped many bytes at a time,
    // and only the other bytes are decoded.
    const std::size_t firstHere = at + FirstNonAscii(bytes.substr(at));
    first = std::min(first, firstHere);
    if (firstHere < bytes.size()) {
        FSawNonAscii = true;
        bool bad = false;
        at = firstHere + CheckUtf8Blocks(bytes.data() + firstHere, bytes.size() - firstHere, bad);
        if (bad)
            return false;
    } else {
        at = bytes.size();
    }
    while (at < bytes.size()) {
        at = SkipAscii(bytes, at);
        first = std::min(first, at);
        while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) >= 0x80) {
            FSawNonAscii = true;
            const std::size_t start = at;
            switch (NextCharacter(bytes.data(), at, bytes.size())) {
            case TStep::Invalid:
                return false;
            case TStep::Cut:
                if (firstNonAscii)
                    *firstNonAscii = first;
                FPendingSize = bytes.size() - start;
                std::memcpy(FPending.data(), bytes.data() + start, FPendingSize);
                return true;
            case TStep::Character:
                break;
            }
        }
    }
    if (firstNonAscii)
        *firstNonAscii = first;
    return true;
}

bool IsUtf8(std::string_view bytes) noexcept {
    TUtf8Check check;
    return check.Feed(bytes) && !check.InsideCharacter();
}

std::u32string CodePoints(std::string_view utf8) {
    std::u32string points;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto size = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t at = 0; at < size;) {
        UChar32 c;
        U8_NEXT(bytes, at, size, c);
        points.push_back(static_cast<char32_t>(c < 0 ? 0xFFFD : c));
    }
    return points;
}
