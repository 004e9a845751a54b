/*
 * Decodes a Deflate64 stream in pieces, as a state machine that stops when input or output room
 * runs out and goes on from there in the next call. A block header leads to stored bytes, to the
 * fixed codes or to codes read from the stream; decoding then alternates between symbols,
 * distances and copies until the block ends. Input passes through the bit buffer FBits, lowest bit
 * first, and matches are copied out of a 64 KiB ring window. A symbol is taken only once its code
 * and extra bits are both at hand, so running dry loses nothing.
 */
#include "deflate64.h"

#include <algorithm>
#include <string>

namespace {

// Works as a wrap-around because the window size, 65536, is a power of two.
constexpr std::size_t WindowMask = TDeflate64Decoder::WindowSize - 1;
constexpr int EndOfBlock = 256;
constexpr int LastLengthSymbol = 285;
constexpr int MostLiteralCodes = 286; // 286 and 287 have codes in fixed blocks but never stand for anything

// Lengths of symbols 257..285; Deflate64's 285 is base 3 with 16 extra bits, not deflate's 258.
constexpr std::uint16_t LengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
// Extra bits are added to the base: symbol 266 (index 9) has base 13 and one extra bit, so it
// stands for 13 or 14, while symbol 285 reaches from 3 to 65538.
constexpr std::uint8_t LengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distances of symbols 0..31; 30 and 31 reach into Deflate64's 64 KiB window.
constexpr std::uint32_t DistanceBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                          49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                          2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t DistanceExtra[] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                          7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Symbol 31 with its 14 extra bits all set gives 49153 + 16383 = 65536, so the longest distance
// just spans the window.
static_assert(DistanceBase[31] + (1u << DistanceExtra[31]) - 1 == TDeflate64Decoder::WindowSize);
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr std::uint8_t CodeLengthOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Literals, the end of block and the unused 286 and 287 have no extra bits; the range check also
// keeps the index inside the table.
int LiteralExtraBits(int symbol) {
    return symbol > EndOfBlock && symbol <= LastLengthSymbol ? LengthExtra[symbol - EndOfBlock - 1] : 0;
}
int DistanceExtraBits(int symbol) {
    return DistanceExtra[symbol]; // the distance code has 32 symbols at most
}
int CodeLengthExtraBits(int symbol) {
    return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
}

// Code 110 of length 3 becomes 011.
std::uint32_t Reversed(std::uint32_t code, int length) {
    std::uint32_t result = 0;
    for (int i = 0; i < length; ++i, code >>= 1)
        result = (result << 1) | (code & 1);
    return result;
}

} // namespace

// Makes a lookup table out of code lengths, so that one access decodes a symbol. The lengths must
// not exceed LongestCode, as they index `counts`. False means that the lengths claim too many
// codes or leave some unused; `lenient` lets an empty code and a single one-bit code pass. A
// refusal leaves `code` as it was.
bool TDeflate64Decoder::BuildCode(THuffman& code, const std::uint8_t* lengths, int count, bool lenient) {
    std::array<int, THuffman::LongestCode + 1> counts{};
    for (int symbol = 0; symbol < count; ++symbol)
        ++counts[lengths[symbol]];
    // Length 0 means that a symbol has no code; counted, these symbols would shift the first codes
    // computed below.
    counts[0] = 0;
    int left = 1; // codes still free at the current length
    int longest = 0;
    int total = 0;
    for (int length = 1; length <= THuffman::LongestCode; ++length) {
        // One more bit doubles the free codes: lengths 1, 2, 2 leave 1 and then 0, a complete
        // code, while 1, 1, 1 leave -1 and are refused.
        left = (left << 1) - counts[length];
        if (left < 0)
            return false;
        if (counts[length] > 0)
            longest = length;
        total += counts[length];
    }
    if (total == 0) {
        // A block of literals alone needs no distance code; any use of it is then an error.
        if (!lenient)
            return false;
        // Two entries of length 0, which PeekSymbol reports as Bad as soon as one bit is at hand.
        code.MaxLength = 1;
        code.Table[0] = code.Table[1] = 0;
        return true;
    }
    if (left > 0 && !(lenient && total == 1 && longest == 1))
        return false;

    // Codes are numbered by length, then by symbol. Lengths 2, 1, 3, 3 for symbols 0..3 give the
    // first codes 0, 10 and 110: symbol 1 gets 0, symbol 0 gets 10, symbols 2 and 3 get 110 and
    // 111.
    std::array<std::uint32_t, THuffman::LongestCode + 1> next{};
    std::uint32_t first = 0;
    for (int length = 1; length <= THuffman::LongestCode; ++length) {
        first = (first + static_cast<std::uint32_t>(counts[length - 1])) << 1;
        next[length] = first;
    }
    const std::size_t size = std::size_t{1} << longest;
    // Patterns without a code must read as 0, not as an entry of the block before.
    std::fill_n(code.Table.begin(), size, std::uint16_t{0});
    for (int symbol = 0; symbol < count; ++symbol) {
        const int length = lengths[symbol];
        if (length == 0)
            continue;
        // The stream gives a code's first bit first, so the table is indexed by the code reversed.
        const auto entry = static_cast<std::uint16_t>(symbol | length << 9);
        // A code shorter than the longest fills all entries that begin with it, whatever bits
        // follow: with a longest code of 3, code 10 is reversed to 01 and fills entries 1 and 5.
        for (std::size_t i = Reversed(next[length]++, length); i < size; i += std::size_t{1} << length)
            code.Table[i] = entry;
    }
    code.MaxLength = longest;
    return true;
}

// Adds whole bytes above the bits at hand while 8 more fit into 64, so at least 57 bits are there
// unless the input ran out. `in` moves past bytes that still wait in FBits.
void TDeflate64Decoder::Refill(std::span<const unsigned char>& in) {
    std::size_t taken = 0;
    while (FBitCount <= 56 && taken < in.size()) {
        FBits |= std::uint64_t{in[taken++]} << FBitCount;
        FBitCount += 8;
    }
    in = in.subspan(taken);
}

// The caller has made sure that `count` bits are there. A count of 0 gives 0 and takes nothing,
// which symbols without extra bits rely on.
std::uint32_t TDeflate64Decoder::TakeBits(int count) {
    const auto value = static_cast<std::uint32_t>(FBits & ((std::uint64_t{1} << count) - 1));
    FBits >>= count;
    FBitCount -= count;
    return value;
}

// Looks up the next symbol without taking any bits. Done promises that the code and its extra bits
// are both there, so the caller may take them unchecked; after NeedInput it can simply ask again.
TDeflate64Decoder::TStep TDeflate64Decoder::PeekSymbol(const THuffman& code, int (*extraBits)(int), int& symbol,
                                                       int& length) const {
    // An entry holds the symbol in its low 9 bits and the code length above them: symbol 256 with
    // length 7 is 3840.
    const std::uint16_t entry = code.Table[FBits & ((std::uint64_t{1} << code.MaxLength) - 1)];
    const int codeLength = entry >> 9;
    // With fewer bits than the longest code, the bits missing were read as zeros: only an entry
    // that the bits at hand settle can be trusted.
    if (codeLength == 0)
        return FBitCount >= code.MaxLength ? TStep::Bad : TStep::NeedInput;
    if (codeLength > FBitCount)
        return TStep::NeedInput;
    symbol = entry & 0x1FF;
    if (codeLength + extraBits(symbol) > FBitCount)
        return TStep::NeedInput;
    length = codeLength;
    return TStep::Done;
}

// Puts the decoder into Failed, where later Decode calls return this same message again.
TArchiveStatus TDeflate64Decoder::Fail(const char* what) {
    FState = TState::Failed;
    FFailure = what;
    return TArchiveProblem{NcDataError, std::string("invalid Deflate64 data: ") + what};
}

// The 32 distance lengths follow the 288 literal/length ones in one array. Symbols 286 and 287
// must be counted although they are never valid: without them the code would be incomplete and
// BuildCode would refuse it.
TArchiveStatus TDeflate64Decoder::StartFixedBlock() {
    std::array<std::uint8_t, 288 + 32> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
    std::fill(lengths.begin() + 288, lengths.end(), 5);
    if (!BuildCode(FLiteralCode, lengths.data(), 288, false) ||
        !BuildCode(FDistanceCode, lengths.data() + 288, 32, false))
        return Fail("fixed codes"); // cannot happen: the fixed lengths make complete codes
    FState = TState::Symbol;
    return {};
}

TArchiveStatus TDeflate64Decoder::ReadTableSizes() {
    // Takes the 5 + 5 + 4 bits that Decode has waited for. The offsets give the ranges 257..288,
    // 1..32 and 4..19.
    FLiteralCount = static_cast<int>(TakeBits(5)) + 257;
    FDistanceCount = static_cast<int>(TakeBits(5)) + 1;
    FCodeLengthCount = static_cast<int>(TakeBits(4)) + 4;
    if (FLiteralCount > MostLiteralCodes)
        return Fail("too many literal/length codes");
    // A block may give fewer than 19 of these lengths; the others must count as 0, not keep the
    // values of an earlier block.
    FCodeLengthLengths.fill(0);
    FIndex = 0;
    FState = TState::CodeLengthCodes;
    return {};
}

// Reads the literal/length and distance code lengths as one run, so a repeat may cross from the
// first kind into the second. FIndex keeps the place when bits run out, and the next call goes on
// there.
TArchiveStatus TDeflate64Decoder::ReadCodeLengths(bool& needInput) {
    const int total = FLiteralCount + FDistanceCount;
    while (FIndex < total) {
        int symbol = 0;
        int length = 0;
        const TStep step = PeekSymbol(FCodeLengthCode, CodeLengthExtraBits, symbol, length);
        if (step == TStep::NeedInput) {
            needInput = true;
            return {};
        }
        if (step == TStep::Bad)
            return Fail("invalid code length code");
        TakeBits(length);
        if (symbol < 16) {
            FLengths[static_cast<std::size_t>(FIndex++)] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        int repeat = 0;
        // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 write 3 to 10 and 11 to
        // 138 zeros. After a length of 8, symbol 16 with extra bits 2 writes five more 8s.
        if (symbol == 16) {
            if (FIndex == 0)
                return Fail("repeat of a code length before the first");
            value = FLengths[static_cast<std::size_t>(FIndex - 1)];
            repeat = 3 + static_cast<int>(TakeBits(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(TakeBits(3));
        } else {
            repeat = 11 + static_cast<int>(TakeBits(7));
        }
        // Checked before the fill, which would otherwise run past the lengths this block
        // announced.
        if (repeat > total - FIndex)
            return Fail("more code lengths than codes");
        std::fill_n(FLengths.begin() + FIndex, repeat, value);
        FIndex += repeat;
    }
    return StartDynamicBlock();
}

TArchiveStatus TDeflate64Decoder::StartDynamicBlock() {
    // FLiteralCount is at least 257, so this entry was set by the present block and is not left
    // over from another.
    if (FLengths[EndOfBlock] == 0)
        return Fail("no end-of-block code");
    if (!BuildCode(FLiteralCode, FLengths.data(), FLiteralCount, true))
        return Fail("invalid literal/length code lengths");
    if (!BuildCode(FDistanceCode, FLengths.data() + FLiteralCount, FDistanceCount, true))
        return Fail("invalid distance code lengths");
    FState = TState::Symbol;
    return {};
}

// Moves both spans past what was used. An ok status does not mean that the stream has ended: it
// also comes back when input or room runs out, so the caller calls again with more of either.
TArchiveStatus TDeflate64Decoder::Decode(std::span<const unsigned char>& in, std::span<unsigned char>& out) {
    for (;;) {
        Refill(in);
        // Set when a step lacks bits: with input left, the loop refills and goes on.
        bool needInput = false;
        switch (FState) {
        case TState::Done:
            return {};
        case TState::Failed:
            return TArchiveProblem{NcDataError, std::string("invalid Deflate64 data: ") + FFailure};
        case TState::BlockHeader:
            if (FBitCount < 3) {
                needInput = true;
                break;
            }
            FFinalBlock = TakeBits(1) != 0;
            switch (TakeBits(2)) {
            case 0:
                FState = TState::StoredHeader;
                break;
            case 1:
                if (TArchiveStatus started = StartFixedBlock(); !started.Ok())
                    return started;
                break;
            case 2:
                FState = TState::TableSizes;
                break;
            default:
                return Fail("invalid block type");
            }
            break;
        case TState::StoredHeader: {
            // Coming back here after a wait for input drops nothing more, since Refill adds whole
            // bytes and the count stays a multiple of 8.
            TakeBits(FBitCount % 8); // a stored block starts at a byte
            if (FBitCount < 32) {
                needInput = true;
                break;
            }
            const std::uint32_t length = TakeBits(16);
            const std::uint32_t complement = TakeBits(16);
            // A length of 5 needs the complement 0xFFFA.
            if (length != (~complement & 0xFFFF))
                return Fail("stored block length does not match its complement");
            FStoredLeft = length;
            FState = TState::Stored;
            break;
        }
        case TState::Stored: {
            // Bytes that Refill has already moved into FBits come first in the stream; the rest
            // may be copied straight from `in` only once they are used up.
            while (FStoredLeft > 0 && !out.empty() && FBitCount >= 8) {
                Put(static_cast<unsigned char>(TakeBits(8)), out);
                --FStoredLeft;
            }
            const std::size_t direct = std::min({std::size_t{FStoredLeft}, in.size(), out.size()});
            for (std::size_t i = 0; i < direct; ++i)
                Put(in[i], out);
            in = in.subspan(direct);
            FStoredLeft -= static_cast<std::uint32_t>(direct);
            // A stored block of length 0 ends here even without output room.
            if (FStoredLeft == 0)
                EndBlock();
            else if (out.empty() || in.empty())
                return {};
            break;
        }
        case TState::TableSizes:
            if (FBitCount < 14) {
                needInput = true;
                break;
            }
            if (TArchiveStatus read = ReadTableSizes(); !read.Ok())
                return read;
            break;
        case TState::CodeLengthCodes:
            // Takes as many lengths as the bits allow; FIndex remembers how many came, so the wait
            // for input can fall between any two.
            while (FIndex < FCodeLengthCount && FBitCount >= 3)
                FCodeLengthLengths[CodeLengthOrder[FIndex++]] = static_cast<std::uint8_t>(TakeBits(3));
            if (FIndex < FCodeLengthCount) {
                needInput = true;
                break;
            }
            if (!BuildCode(FCodeLengthCode, FCodeLengthLengths.data(), 19, false))
                return Fail("invalid code length code lengths");
            // From here on the same index counts the lengths that ReadCodeLengths stores.
            FIndex = 0;
            FState = TState::CodeLengths;
            break;
        case TState::CodeLengths:
            if (TArchiveStatus read = ReadCodeLengths(needInput); !read.Ok())
                return read;
            break;
        case TState::Symbol:
            for (;;) {
                // Checked before a symbol is taken, so a literal has room for its byte. This also
                // returns when only the end-of-block code is still to come; a later call with room
                // reads it.
                if (out.empty())
                    return {};
                // With 32 bits at hand no symbol can fall short: a code has at most 15 bits and
                // its extra bits are at most 16.
                if (FBitCount < 32)
                    Refill(in);
                int symbol = 0;
                int length = 0;
                const TStep step = PeekSymbol(FLiteralCode, LiteralExtraBits, symbol, length);
                if (step == TStep::NeedInput) {
                    needInput = true;
                    break;
                }
                // 286 and 287 can turn up only in a fixed block, as ReadTableSizes refuses dynamic
                // blocks with more than 286 codes.
                if (step == TStep::Bad || symbol > LastLengthSymbol)
                    return Fail("invalid literal/length code");
                TakeBits(length);
                if (symbol < EndOfBlock) {
                    Put(static_cast<unsigned char>(symbol), out);
                    continue;
                }
                if (symbol == EndOfBlock) {
                    EndBlock();
                    break;
                }
                const int index = symbol - EndOfBlock - 1;
                FMatchLength = LengthBase[index] + TakeBits(LengthExtra[index]);
                FState = TState::Distance;
                break;
            }
            break;
        // A state of its own, so that the match length already taken is kept when the input ends
        // before the distance.
        case TState::Distance: {
            int symbol = 0;
            int length = 0;
            const TStep step = PeekSymbol(FDistanceCode, DistanceExtraBits, symbol, length);
            if (step == TStep::NeedInput) {
                needInput = true;
                break;
            }
            if (step == TStep::Bad)
                return Fail("invalid distance code");
            TakeBits(length);
            FMatchDistance = DistanceBase[symbol] + TakeBits(DistanceExtra[symbol]);
            // FFilled is how much of the window holds decoded data; a longer distance would copy
            // bytes that the stream never produced.
            if (FMatchDistance > FFilled)
                return Fail("distance further back than the data");
            FState = TState::Copy;
            break;
        }
        case TState::Copy: {
            // A match may be longer than the room: of 300 bytes with room for 100, 100 are copied
            // and 200 stay in FMatchLength. The distance still holds in the next call, because
            // source and target have moved on together.
            const std::size_t count = std::min<std::size_t>(FMatchLength, out.size());
            // Position 10 with distance 20 wraps to 65526. A distance of 65536 gives the write
            // position itself, the oldest byte, which is why the loop reads before it writes.
            std::size_t from = (FPosition - FMatchDistance) & WindowMask;
            unsigned char* to = out.data();
            // Byte by byte: a match may overlap the bytes it makes (distance below length).
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned char byte = FWindow[from];
                from = (from + 1) & WindowMask;
                FWindow[FPosition] = byte;
                FPosition = (FPosition + 1) & WindowMask;
                to[i] = byte;
            }
            FFilled = std::min(WindowSize, FFilled + count);
            out = out.subspan(count);
            FMatchLength -= static_cast<std::uint32_t>(count);
            if (FMatchLength > 0)
                return {};
            FState = TState::Symbol;
            break;
        }
        }
        // Going round again cannot spin: no single step needs more than 32 bits, and Refill
        // provides at least 57 while input lasts.
        if (needInput && in.empty())
            return {};
    }
}
