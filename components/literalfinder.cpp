/*
 * Searches in two stages: a vector scan picks out starts where three anchor bytes fit, and each
 * such start is then checked against the whole run. The constructor does the preparation once,
 * ranking bytes by frequency to pick the anchors and laying out the head of the run for a single
 * vector compare; searches only read that state. Find passes the text to the scan of the chosen
 * width, returns a hit straight from it, and otherwise compares the starts left at the end byte by
 * byte. Both stages apply the same test, (byte | fold) == value, so exact, folded and wildcard
 * bytes need no separate paths.
 */
#include "literalfinder.h"

#include "asciicase.h"
#include "bytefrequency.h"

#include <algorithm>
#include <immintrin.h>
#include <utility>
#include <vector>

namespace {

constexpr char kAnyByte = '?';
// Positions that take any byte are told by their fold, not their value: a literal 0xFF byte also
// has the value 0xFF, but a fold of 0.
constexpr unsigned char kAny = 0xFF;

// Setting bit 0x20 moves 'A'..'Z' onto 'a'..'z', so one range test serves both cases. '[' (0x5B)
// becomes 0x7B, just past 'z', and bytes from 0x80 up keep their high bit, so no byte of a
// multi-byte UTF-8 character counts as a letter.
bool IsAsciiLetter(unsigned char c) noexcept {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// How often a byte of the run fits in text (kByteFrequency, summed over the bytes that fit), so that
// the anchors are bytes that seldom fit and the whole run is seldom compared.
std::uint64_t Commonness(unsigned char value, unsigned char fold) noexcept {
    std::uint64_t sum = 0;
    // An exact byte adds one table entry; 'k' with a fold of 0x20 adds those of 'K' and 'k'.
    for (unsigned byte = 0; byte < kByteFrequency.size(); ++byte)
        if ((byte | fold) == value)
            sum += kByteFrequency[byte];
    return sum;
}

} // namespace

TLiteralFinder::TVectors TLiteralFinder::BestVectors() noexcept {
    // The processor is asked once, on the first call, from the widest set down; later calls return
    // the stored answer.
    static const TVectors best = __builtin_cpu_supports("avx512bw") ? TVectors::Avx512
                                 : __builtin_cpu_supports("avx2")   ? TVectors::Avx2
                                                                    : TVectors::Sse2;
    return best;
}

TByteRun TLiteralFinder::RunOf(std::string_view literal, bool caseSensitive) {
    TByteRun run;
    for (const char byte : literal) {
        const auto c = static_cast<unsigned char>(byte);
        const bool folded = !caseSensitive && IsAsciiLetter(c);
        const bool any = byte == kAnyByte;
        // The value is stored already folded, or no text byte could equal it after the OR: 'K'
        // becomes 0x6B with fold 0x20, which both 0x4B and 0x6B reach. '7' stays 0x37 with fold 0.
        run.Values += static_cast<char>(any ? kAny : folded ? (c | 0x20) : c);
        run.Folds += static_cast<char>(any ? kAny : folded ? 0x20 : 0);
    }
    return run;
}

TLiteralFinder::TLiteralFinder(std::string_view literal, bool caseSensitive, TVectors vectors)
    : TLiteralFinder(RunOf(literal, caseSensitive), vectors) {}

// The slack has to cover two kinds of load: one at an anchor's offset, which is below the run's
// size, and the 16-byte load of the head check. A run of 5 bytes therefore needs 16, a run of 40
// needs 40. It is computed from FRun, which is declared earlier and so already holds the moved
// run.
TLiteralFinder::TLiteralFinder(TByteRun run, TVectors vectors)
    : FRun(std::move(run)), FVectors(vectors), FSlack(std::max(FRun.Values.size(), kHead)) {
    const auto value = [&](std::size_t i) { return static_cast<unsigned char>(FRun.Values[i]); };
    const auto fold = [&](std::size_t i) { return static_cast<unsigned char>(FRun.Folds[i]); };
    std::vector<std::size_t> fixed;
    std::vector<std::uint64_t> commonness(FRun.Values.size());
    for (std::size_t i = 0; i < FRun.Values.size(); ++i) {
        if (fold(i) != kAny)
            fixed.push_back(i);
        commonness[i] = Commonness(value(i), fold(i));
    }
    // Stable, so among equally common bytes the leftmost comes first and the choice of anchors is
    // repeatable.
    std::stable_sort(fixed.begin(), fixed.end(),
                     [&](std::size_t a, std::size_t b) { return commonness[a] < commonness[b]; });
    // Near misses share a stretch of the run (voice and involve with invoice, Müll and Möller with
    // Müller), so the anchors lie apart: the rarest byte, and on each side of it the rarest byte of
    // the half farther from it; then the rarest of the rest.
    std::vector<std::size_t> chosen;
    const auto choose = [&](std::size_t offset) {
        if (chosen.size() < FAnchors.size() && std::find(chosen.begin(), chosen.end(), offset) == chosen.end())
            chosen.push_back(offset);
    };
    const auto chooseRarestIn = [&](std::size_t begin, std::size_t end) {
        const auto found = std::find_if(fixed.begin(), fixed.end(),
                                        [&](std::size_t offset) { return offset >= begin && offset < end; });
        if (found != fixed.end())
            choose(*found);
    };
    // Relies on the precondition that some byte of the run is fixed; with none, this would read
    // the front of an empty vector.
    const std::size_t rarest = fixed.front();
    const std::size_t after = FRun.Values.size() - rarest - 1;
    choose(rarest);
    // In a run of 7 bytes whose rarest is at offset 2, the left range is [0, 1) and, with 4 bytes
    // after it, the right one is [5, 7). A rarest byte at either end of the run makes the range on
    // that side empty, and nothing is chosen there.
    chooseRarestIn(0, (rarest + 1) / 2);
    chooseRarestIn(FRun.Values.size() - (after + 1) / 2, FRun.Values.size());
    for (const std::size_t offset : fixed)
        choose(offset);
    for (std::size_t k = 0; k < FAnchors.size(); ++k) {
        TAnchor& anchor = FAnchors[k];
        // With fewer than three fixed bytes the rarest is compared again, which leaves the
        // combined result unchanged and spares the scans a variable anchor count.
        anchor.offset = chosen[k < chosen.size() ? k : 0];
        anchor.value = value(anchor.offset);
        anchor.fold = fold(anchor.offset);
    }
    for (std::size_t i = 0; i < std::min(FRun.Values.size(), kHead); ++i) {
        FHeadValue[i] = value(i);
        FHeadFold[i] = fold(i);
        // "a?b" gives the mask 0b101. Bits past the end of a short run stay clear too, so the zero
        // filling there is not compared.
        if (fold(i) != kAny)
            FHeadMask |= 1u << i;
    }
}

// Reads exactly the run's size from `at`, so it also serves starts too near the end of the text
// for a vector load.
bool TLiteralFinder::FitsAt(const char* at) const noexcept {
    for (std::size_t i = 0; i < FRun.Values.size(); ++i)
        if ((at[i] | FRun.Folds[i]) != FRun.Values[i])
            return false;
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
    // The head decides alone for runs of up to 16 bytes; a longer run is compared in full.
    return FRun.Values.size() <= kHead || FitsAt(at);
}

std::size_t TLiteralFinder::FirstFit(const char* base, std::size_t start, std::uint64_t candidates) const noexcept {
    while (candidates != 0) {
        // Bit i stands for the start at `start` + i, so taking the lowest set bit first yields the
        // earliest fit: 0b10100 tries 2, then 4. The loop condition keeps zero away from the
        // count, whose result would be undefined.
        const std::size_t at = start + static_cast<std::size_t>(__builtin_ctzll(candidates));
        if (FitsAtWithHeadLoad(base + at))
            return at;
        candidates &= candidates - 1;
    }
    return std::string_view::npos;
}

// Every scan takes as many starting positions per step as fit with FSlack bytes after the last,
// so every load stays inside the text, and leaves `start` at the first position not looked at. What
// the loop reads is held in locals: a store through `start` could otherwise be taken to change it.
std::size_t TLiteralFinder::ScanSse2(const char* base, std::size_t& start, std::size_t size) const noexcept {
    __m128i values[3], folds[3];
    std::size_t offsets[3];
    for (std::size_t k = 0; k < FAnchors.size(); ++k) {
        values[k] = _mm_set1_epi8(static_cast<char>(FAnchors[k].value));
        folds[k] = _mm_set1_epi8(static_cast<char>(FAnchors[k].fold));
        offsets[k] = FAnchors[k].offset;
    }
    auto fitsAnchor = [&](const char* at, std::size_t k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offsets[k]));
        return _mm_cmpeq_epi8(_mm_or_si128(bytes, folds[k]), values[k]);
    };
    auto candidates16 = [&](const char* at) {
        const __m128i all = _mm_and_si128(_mm_and_si128(fitsAnchor(at, 0), fitsAnchor(at, 1)), fitsAnchor(at, 2));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(all)));
    };
    // The last start of a step is at + 31, and FSlack bytes must follow from there. With a slack
    // of 16 a step needs 47 bytes, so a 64-byte text gets one step and `start` is left at 32.
    const std::size_t reach = 31 + FSlack;
    std::size_t found = std::string_view::npos;
    std::size_t at = start;
    for (; at + reach <= size; at += 32) {
        const std::uint64_t candidates = candidates16(base + at) | (candidates16(base + at + 16) << 16);
        // Anchors may fit where the run does not; FirstFit then gives npos and the scan goes on.
        if (candidates != 0 && (found = FirstFit(base, at, candidates)) != std::string_view::npos)
            break;
    }
    start = at;
    return found;
}

__attribute__((target("avx2"))) std::size_t TLiteralFinder::ScanAvx2(const char* base, std::size_t& start,
                                                                     std::size_t size) const noexcept {
    __m256i values[3], folds[3];
    std::size_t offsets[3];
    for (std::size_t k = 0; k < FAnchors.size(); ++k) {
        values[k] = _mm256_set1_epi8(static_cast<char>(FAnchors[k].value));
        folds[k] = _mm256_set1_epi8(static_cast<char>(FAnchors[k].fold));
        offsets[k] = FAnchors[k].offset;
    }
    // A lambda is a function of its own, so it names the target again for the AVX2 intrinsics in
    // it.
    auto fitsAnchor = [&](const char* at, std::size_t k) __attribute__((target("avx2"))) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + offsets[k]));
        return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, folds[k]), values[k]);
    };
    auto candidates32 = [&](const char* at) __attribute__((target("avx2"))) {
        const __m256i all = _mm256_and_si256(_mm256_and_si256(fitsAnchor(at, 0), fitsAnchor(at, 1)), fitsAnchor(at, 2));
        // The mask is an int that is negative when position 31 fits; going through 32 unsigned
        // bits keeps the sign from spreading into the half that belongs to the next 32 positions.
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(all)));
    };
    const std::size_t reach = 63 + FSlack;
    std::size_t found = std::string_view::npos;
    std::size_t at = start;
    for (; at + reach <= size; at += 64) {
        const std::uint64_t candidates = candidates32(base + at) | (candidates32(base + at + 32) << 32);
        if (candidates != 0 && (found = FirstFit(base, at, candidates)) != std::string_view::npos)
            break;
    }
    start = at;
    return found;
}

__attribute__((target("avx512f,avx512bw"))) std::size_t TLiteralFinder::ScanAvx512(const char* base, std::size_t& start,
                                                                                   std::size_t size) const noexcept {
    __m512i values[3], folds[3];
    std::size_t offsets[3];
    for (std::size_t k = 0; k < FAnchors.size(); ++k) {
        values[k] = _mm512_set1_epi8(static_cast<char>(FAnchors[k].value));
        folds[k] = _mm512_set1_epi8(static_cast<char>(FAnchors[k].fold));
        offsets[k] = FAnchors[k].offset;
    }
    auto fitsAnchor = [&](const char* at, std::size_t k) __attribute__((target("avx512f,avx512bw"))) {
        const __m512i bytes = _mm512_loadu_si512(at + offsets[k]);
        return _mm512_cmpeq_epi8_mask(_mm512_or_si512(bytes, folds[k]), values[k]);
    };
    auto candidates64 = [&](const char* at) __attribute__((target("avx512f,avx512bw"))) {
        return static_cast<std::uint64_t>(fitsAnchor(at, 0) & fitsAnchor(at, 1) & fitsAnchor(at, 2));
    };
    std::size_t found = std::string_view::npos;
    std::size_t at = start;
    for (; at + 127 + FSlack <= size; at += 128) {
        const std::uint64_t low = candidates64(base + at), high = candidates64(base + at + 64);
        if ((low | high) == 0)
            continue;
        // The low half goes first, so that the hit returned is the earliest in the step.
        if (low != 0 && (found = FirstFit(base, at, low)) != std::string_view::npos)
            break;
        if (high != 0 && (found = FirstFit(base, at + 64, high)) != std::string_view::npos)
            break;
    }
    // One block of 64 more where it fits, so that no more bytes are left to compare one by one than
    // after the narrower scans.
    if (found == std::string_view::npos && at + 63 + FSlack <= size) {
        const std::uint64_t candidates = candidates64(base + at);
        // The block is stepped over only once it is known to hold no fit, so the starts left for
        // Find begin right after it.
        if (candidates == 0 || (found = FirstFit(base, at, candidates)) == std::string_view::npos)
            at += 64;
    }
    start = at;
    return found;
}

std::size_t TLiteralFinder::Find(std::string_view text, std::size_t from) const noexcept {
    const std::size_t length = FRun.Values.size();
    // `from` is checked first because the unsigned subtraction would wrap if it lay past the end.
    if (from > text.size() || text.size() - from < length)
        return std::string_view::npos;
    const char* base = text.data();
    std::size_t start = from;
    const std::size_t found = FVectors == TVectors::Avx512 ? ScanAvx512(base, start, text.size())
                              : FVectors == TVectors::Avx2 ? ScanAvx2(base, start, text.size())
                                                           : ScanSse2(base, start, text.size());
    if (found != std::string_view::npos)
        return found;
    // Also does the whole search when the text is too short for one vector step: with SSE2, a run
    // of 5 in 40 bytes has its 36 starts compared here.
    for (; start + length <= text.size(); ++start)
        if (FitsAt(base + start))
            return start;
    return std::string_view::npos;
}
