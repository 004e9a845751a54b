#pragma once

#include "zipdecoders.h"

#include <array>
#include <cstdint>

// Unpacks ZIP's Deflate64 (method 9): deflate with a 64 KiB window, length code 285 carrying 16
// extra bits (lengths 3..65538) and distance codes 30 and 31 (distances up to 65536). No packaged
// library reads it. Memory is the window and the code tables, whatever the member's size; every
// call goes as far as its input and output allow and keeps its place for the next one.
class TDeflate64Decoder final : public TMemberDecoder {
public:
    TDeflate64Decoder() = default;
    TArchiveStatus Decode(std::span<const unsigned char>& in, std::span<unsigned char>& out) override;
    bool Finished() const override { return FState == TState::Done; }

    static constexpr std::size_t WindowSize = std::size_t{1} << 16;

private:
    enum class TState {
        BlockHeader,
        StoredHeader,
        Stored,
        TableSizes,
        CodeLengthCodes,
        CodeLengths,
        Symbol,
        Distance,
        Copy,
        Done,
        Failed
    };
    enum class TStep { Done, NeedInput, Bad };

    // A canonical Huffman code as one lookup table indexed by the next MaxLength bits: each entry
    // holds its symbol and code length, 0 where no code begins with those bits.
    struct THuffman {
        static constexpr int LongestCode = 15;
        std::array<std::uint16_t, std::size_t{1} << LongestCode> Table{};
        int MaxLength = 0;
    };

    void Refill(std::span<const unsigned char>& in);
    std::uint32_t TakeBits(int count);
    // The next symbol of `code` together with the extra bits that it says follow; a symbol is
    // taken only with all of its extra bits, so that a step never stops half way.
    TStep PeekSymbol(const THuffman& code, int (*extraBits)(int symbol), int& symbol, int& length) const;
    // False when the lengths do not make a usable code (over-subscribed, or incomplete but for a
    // lone one-bit code, which encoders write when a block uses a single symbol).
    static bool BuildCode(THuffman& code, const std::uint8_t* lengths, int count, bool allowEmpty);
    TArchiveStatus Fail(const char* what);
    void Put(unsigned char byte, std::span<unsigned char>& out) {
        FWindow[FPosition] = byte;
        FPosition = (FPosition + 1) & (WindowSize - 1);
        if (FFilled < WindowSize)
            ++FFilled;
        out[0] = byte;
        out = out.subspan(1);
    }

    TArchiveStatus StartFixedBlock();
    TArchiveStatus ReadTableSizes();
    TArchiveStatus ReadCodeLengths(bool& needInput);
    TArchiveStatus StartDynamicBlock();
    void EndBlock() { FState = FFinalBlock ? TState::Done : TState::BlockHeader; }

    TState FState = TState::BlockHeader;
    const char* FFailure = nullptr;
    std::uint64_t FBits = 0; // next bits of the stream, the first in the lowest bit
    int FBitCount = 0;
    bool FFinalBlock = false;
    std::uint32_t FStoredLeft = 0;

    // The dynamic block's header as it is read.
    int FLiteralCount = 0;
    int FDistanceCount = 0;
    int FCodeLengthCount = 0;
    int FIndex = 0;
    std::array<std::uint8_t, 19> FCodeLengthLengths{};
    std::array<std::uint8_t, 288 + 32> FLengths{};

    THuffman FLiteralCode;
    THuffman FDistanceCode;
    THuffman FCodeLengthCode;

    // The match being read or copied.
    std::uint32_t FMatchLength = 0;
    std::uint32_t FMatchDistance = 0;

    std::array<unsigned char, WindowSize> FWindow{};
    std::size_t FPosition = 0; // where the next byte goes in FWindow
    std::size_t FFilled = 0;   // how much of FWindow holds bytes produced, so how far back a match may reach
};
