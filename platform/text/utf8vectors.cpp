#include "utf8vectors.h"

#include <cstdint>
#include <immintrin.h>

namespace {

// What a pair of bytes (the one before, and this one) may be wrong for; a pair is bad when all
// three lookups share a bit. Continuation bytes after a lead of three or four bytes set TwoConts,
// which the bytes two and three back then expect.
constexpr std::uint8_t TooShort = 1 << 0;     // a lead, then no continuation
constexpr std::uint8_t TooLong = 1 << 1;      // ASCII, then a continuation
constexpr std::uint8_t Overlong3 = 1 << 2;    // E0 80..9F
constexpr std::uint8_t TooLarge = 1 << 3;     // F4 90..BF, F5.. anything
constexpr std::uint8_t Surrogate = 1 << 4;    // ED A0..BF
constexpr std::uint8_t Overlong2 = 1 << 5;    // C0, C1
constexpr std::uint8_t TooLarge1000 = 1 << 6; // F5.. 80..8F
constexpr std::uint8_t Overlong4 = 1 << 6;    // F0 80..8F
constexpr std::uint8_t TwoConts = 1 << 7;     // a continuation, then another
constexpr std::uint8_t Carry = TooShort | TooLong | TwoConts;

__attribute__((target("avx2"))) __m256i Table(std::uint8_t a0, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3,
                                              std::uint8_t a4, std::uint8_t a5, std::uint8_t a6, std::uint8_t a7,
                                              std::uint8_t a8, std::uint8_t a9, std::uint8_t a10, std::uint8_t a11,
                                              std::uint8_t a12, std::uint8_t a13, std::uint8_t a14, std::uint8_t a15) {
    return _mm256_setr_epi8(
        static_cast<char>(a0), static_cast<char>(a1), static_cast<char>(a2), static_cast<char>(a3),
        static_cast<char>(a4), static_cast<char>(a5), static_cast<char>(a6), static_cast<char>(a7),
        static_cast<char>(a8), static_cast<char>(a9), static_cast<char>(a10), static_cast<char>(a11),
        static_cast<char>(a12), static_cast<char>(a13), static_cast<char>(a14), static_cast<char>(a15),
        static_cast<char>(a0), static_cast<char>(a1), static_cast<char>(a2), static_cast<char>(a3),
        static_cast<char>(a4), static_cast<char>(a5), static_cast<char>(a6), static_cast<char>(a7),
        static_cast<char>(a8), static_cast<char>(a9), static_cast<char>(a10), static_cast<char>(a11),
        static_cast<char>(a12), static_cast<char>(a13), static_cast<char>(a14), static_cast<char>(a15));
}

struct TTables {
    __m256i FirstHigh, FirstLow, SecondHigh, LowNibble, IncompleteAbove;
};

__attribute__((target("avx2"))) TTables MakeTables() {
    constexpr std::uint8_t large = Carry | TooLarge | TooLarge1000;
    constexpr std::uint8_t cont = TooLong | Overlong2 | TwoConts;
    const std::uint8_t all = 0xFF;
    return {Table(TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TwoConts, TwoConts, TwoConts,
                  TwoConts, TooShort | Overlong2, TooShort, TooShort | Overlong3 | Surrogate,
                  TooShort | TooLarge | TooLarge1000 | Overlong4),
            Table(Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry, Carry | TooLarge, large,
                  large, large, large, large, large, large, large, large | Surrogate, large, large),
            Table(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
                  cont | Overlong3 | TooLarge1000 | Overlong4, cont | Overlong3 | TooLarge, cont | Surrogate | TooLarge,
                  cont | Surrogate | TooLarge, TooShort, TooShort, TooShort, TooShort),
            _mm256_set1_epi8(0x0F),
            // A block cut inside a character: a lead of four bytes among the last three, of three or
            // four among the last two, or any lead last.
            _mm256_setr_epi8(
                static_cast<char>(all), static_cast<char>(all), static_cast<char>(all), static_cast<char>(all),
                static_cast<char>(all), static_cast<char>(all), static_cast<char>(all), static_cast<char>(all),
                static_cast<char>(all), static_cast<char>(all), static_cast<char>(all), static_cast<char>(all),
                static_cast<char>(all), static_cast<char>(all), static_cast<char>(all), static_cast<char>(all),
                static_cast<char>(all), static_cast<char>(all), static_cast<char>(all), static_cast<char>(all),
                static_cast<char>(all), static_cast<char>(all), static_cast<char>(all), static_cast<char>(all),
                static_cast<char>(all), static_cast<char>(all), static_cast<char>(all), static_cast<char>(all),
                static_cast<char>(all), static_cast<char>(0xEF), static_cast<char>(0xDF), static_cast<char>(0xBF))};
}

// The bytes of `input` shifted by `n` (1 to 3), the last `n` bytes of `previous` coming in first.
template <int N> __attribute__((target("avx2"))) __m256i Before(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

__attribute__((target("avx2"))) __m256i HighNibble(__m256i bytes, __m256i lowNibble) {
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowNibble);
}

__attribute__((target("avx2"))) __m256i BlockErrors(__m256i input, __m256i previous, const TTables& tables) {
    const __m256i before1 = Before<1>(input, previous);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(tables.FirstHigh, HighNibble(before1, tables.LowNibble)),
                         _mm256_shuffle_epi8(tables.FirstLow, _mm256_and_si256(before1, tables.LowNibble))),
        _mm256_shuffle_epi8(tables.SecondHigh, HighNibble(input, tables.LowNibble)));
    // Where the byte two back leads three or more bytes, or the byte three back four: this byte
    // must be a continuation after a continuation.
    const __m256i third =
        _mm256_subs_epu8(Before<2>(input, previous), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth =
        _mm256_subs_epu8(Before<3>(input, previous), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(must, special);
}

__attribute__((target("avx2"))) std::size_t CheckAvx2(const char* base, std::size_t blocks, bool& bad) {
    static const TTables tables = MakeTables();
    __m256i previous = _mm256_setzero_si256();
    __m256i errors = _mm256_setzero_si256();
    __m256i cutBefore = _mm256_setzero_si256(); // the block before ended inside a character
    for (std::size_t block = 0; block < blocks; ++block) {
        // Bytes that are not text are seldom UTF-8 for long: looked at now and then, not only at the end.
        if (block % 8 == 7 && _mm256_testz_si256(errors, errors) == 0)
            break;
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32 * block));
        if (_mm256_movemask_epi8(input) == 0) {
            errors = _mm256_or_si256(errors, cutBefore);
            cutBefore = _mm256_setzero_si256();
        } else {
            errors = _mm256_or_si256(errors, BlockErrors(input, previous, tables));
            cutBefore = _mm256_subs_epu8(input, tables.IncompleteAbove);
        }
        previous = input;
    }
    bad = _mm256_testz_si256(errors, errors) == 0;
    return 32 * blocks;
}

} // namespace

std::size_t CheckUtf8Blocks(const char* base, std::size_t size, bool& bad) noexcept {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    bad = false;
    if (!avx2 || size < 32)
        return 0;
    const std::size_t end = CheckAvx2(base, size / 32, bad);
    // The last character may go on past the blocks: it is checked with what follows it.
    for (std::size_t back = 1; back <= 3; ++back) {
        const auto c = static_cast<unsigned char>(base[end - back]);
        if (c < 0x80)
            break;
        if (c >= 0xC0) {
            const std::size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            return length > back ? end - back : end;
        }
    }
    return end;
}
