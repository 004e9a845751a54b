#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A run of bytes to look for where each byte b of the text fits the run's byte when
// (b | Fold) == Value: a Fold of 0 asks for that byte exactly, 0x20 for either of two bytes that
// differ only there (the two cases of an ASCII letter, or of many a letter's last UTF-8 byte), and
// 0xFF with a Value of 0xFF for any byte.
struct TByteRun {
    std::string Values, Folds; // of the same size
    friend bool operator==(const TByteRun&, const TByteRun&) = default;
};

// Finds a run of bytes in a block of text, fast: three of its rarest bytes are compared at 32, 64
// or 128 positions at a time, and only where all three fit is the whole run compared, 16 bytes at
// once.
class TLiteralFinder {
public:
    // The vector instructions the scan uses; SSE2 is on every x86-64 processor. Each is chosen only
    // where the processor has it.
    enum class TVectors { Sse2, Avx2, Avx512 };
    static TVectors BestVectors() noexcept;

    // A '?' in `literal` stands for any one byte; without `caseSensitive` the ASCII letters are
    // folded, as in WildcardMatch. `literal` must hold at least one byte other than '?'.
    TLiteralFinder(std::string_view literal, bool caseSensitive, TVectors vectors = BestVectors());
    // `run` must hold at least one byte that is not any byte.
    explicit TLiteralFinder(TByteRun run, TVectors vectors = BestVectors());

    // The run as `literal` gives it.
    static TByteRun RunOf(std::string_view literal, bool caseSensitive);
    std::size_t Size() const noexcept { return FRun.Values.size(); }
    const TByteRun& Run() const noexcept { return FRun; }

    // The first place in `text`, at or after `from`, where the run fits; std::string_view::npos
    // when there is none.
    std::size_t Find(std::string_view text, std::size_t from) const noexcept;

private:
    static constexpr std::size_t kHead = 16;

    bool FitsAt(const char* at) const noexcept;
    bool FitsAtWithHeadLoad(const char* at) const noexcept;
    std::size_t FirstFit(const char* base, std::size_t start, std::uint64_t candidates) const noexcept;
    std::size_t ScanSse2(const char* base, std::size_t& start, std::size_t size) const noexcept;
    std::size_t ScanAvx2(const char* base, std::size_t& start, std::size_t size) const noexcept;
    std::size_t ScanAvx512(const char* base, std::size_t& start, std::size_t size) const noexcept;

    TByteRun FRun;
    TVectors FVectors;
    struct TAnchor {
        std::size_t offset = 0;
        unsigned char value = 0;
        unsigned char fold = 0;
    };
    std::array<TAnchor, 3> FAnchors; // the rarest first; repeated when the run has fewer fixed bytes
    // The run's first 16 bytes in that form, and the bits of those positions that must fit.
    std::array<unsigned char, kHead> FHeadValue{}, FHeadFold{};
    std::uint32_t FHeadMask = 0;
    // Bytes that must lie after a candidate start so that every vector load stays in the text.
    std::size_t FSlack;
};
