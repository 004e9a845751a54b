#include "readermemory.h"

#include "headerbytes.h"
#include "sevenzipmemory.h"
#include "wholegzip.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Enough of the start for every kind's first header: an xz block header is at most 1 KiB.
constexpr std::size_t HeadSize = 2048;
// Beside the dictionaries, as measured for each decoder at its largest setting (the VmHWM of a
// process that reads the archive to its end, against a plain tar's): zlib's window and state and
// libarchive's output block; an LZMA or LZMA2 decoder's state with the literal coder of
// lc + lp <= 4; libzstd's stream context with its input and output blocks.
constexpr std::uint64_t GzipDecoder = 512u << 10;
constexpr std::uint64_t LzmaDecoder = 64u << 10;
constexpr std::uint64_t ZstdDecoder = 1u << 20;
// bzip2 keeps four bytes for each byte of its block, and libarchive an output block.
constexpr std::uint64_t BzipPerBlockByte = 4;
constexpr std::uint64_t BzipDecoder = 128u << 10;
// lz4: libarchive holds a block as packed, when it must gather it, and as unpacked, with the 64 KiB
// that linked blocks refer back to; the legacy form's blocks are 8 MiB.
constexpr std::uint64_t Lz4LegacyBlock = 8u << 20;
constexpr std::uint64_t Lz4Linked = 128u << 10;
// The index of an xz stream larger than this is not looked at: some 100,000 blocks.
constexpr std::uint64_t XzIndexLimit = 1u << 20;
// The stream padding looked past at the end of an xz file, for its footer.
constexpr std::uint64_t XzPaddingLimit = 64u << 10;

using TMemory = TArchiveResult<std::optional<std::uint64_t>>;

std::string Mebibytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

bool StartsWith(const std::vector<unsigned char>& head, std::string_view signature) {
    return head.size() >= signature.size() && std::memcmp(head.data(), signature.data(), signature.size()) == 0;
}

// The LZMA2 dictionary of the first block of an xz stream. A damaged header (liblzma stops at it) or
// an empty stream takes none.
std::uint64_t FirstXzDictionary(const std::vector<unsigned char>& head) {
    constexpr std::size_t StreamHeader = 12;
    if (head.size() <= StreamHeader || head[StreamHeader] == 0)
        return 0;
    const std::size_t size = (static_cast<std::size_t>(head[StreamHeader]) + 1) * 4;
    if (head.size() < StreamHeader + size)
        return {};
    const unsigned char* block = head.data() + StreamHeader;
    if (lzma_crc32(block, size - 4, 0) != LittleEndian(block + size - 4, 4))
        return {};
    THeaderCursor in(block + 2, size - 6);
    const std::uint8_t flags = block[1];
    // The sizes it may state first: packed, then unpacked.
    if (((flags & 0x40) != 0 && !in.XzNumber()) || ((flags & 0x80) != 0 && !in.XzNumber()))
        return 0;
    std::uint64_t dictionary = 0;
    for (unsigned filter = 0; filter <= (flags & 3u); ++filter) {
        const std::optional<std::uint64_t> id = in.XzNumber(), propertiesSize = in.XzNumber();
        const unsigned char* properties = propertiesSize ? in.Bytes(*propertiesSize) : nullptr;
        if (!id || properties == nullptr)
            return 0;
        if (*id == LZMA_FILTER_LZMA2) {
            const std::optional<std::uint64_t> declared =
                *propertiesSize == 1 ? Lzma2Dictionary(properties[0]) : std::nullopt;
            if (!declared)
                return 0;
            dictionary = *declared;
        }
    }
    return dictionary;
}

// The most one block of a single xz stream unpacks, from the index at the file's end; nothing
// when the file holds more than one stream or the index cannot be read.
std::optional<std::uint64_t> LargestXzBlock(int fd, std::uint64_t fileSize) {
    constexpr std::size_t Footer = 12;
    std::uint64_t end = fileSize;
    // Stream padding: zeros in fours.
    while (end >= Footer + 4 && fileSize - end < XzPaddingLimit) {
        const std::optional<std::vector<unsigned char>> word = BytesAt(fd, end - 4, 4);
        if (!word || LittleEndian(word->data(), 4) != 0)
            break;
        end -= 4;
    }
    if (end < Footer)
        return std::nullopt;
    const std::optional<std::vector<unsigned char>> footer = BytesAt(fd, end - Footer, Footer);
    if (!footer || (*footer)[10] != 'Y' || (*footer)[11] != 'Z' ||
        lzma_crc32(footer->data() + 4, 6, 0) != LittleEndian(footer->data(), 4))
        return std::nullopt;
    const std::uint64_t indexSize = (LittleEndian(footer->data() + 4, 4) + 1) * 4;
    if (indexSize > XzIndexLimit || indexSize + Footer > end)
        return std::nullopt;
    const std::uint64_t indexAt = end - Footer - indexSize;
    const std::optional<std::vector<unsigned char>> index = BytesAt(fd, indexAt, indexSize);
    if (!index || (*index)[0] != 0 ||
        lzma_crc32(index->data(), indexSize - 4, 0) != LittleEndian(index->data() + indexSize - 4, 4))
        return std::nullopt;
    THeaderCursor in(index->data() + 1, indexSize - 5);
    const std::optional<std::uint64_t> records = in.XzNumber();
    if (!records || *records > indexSize)
        return std::nullopt;
    std::uint64_t largest = 0, blocks = 0;
    for (std::uint64_t i = 0; i < *records; ++i) {
        const std::optional<std::uint64_t> unpadded = in.XzNumber(), unpacked = in.XzNumber();
        if (!unpadded || !unpacked || *unpadded > fileSize)
            return std::nullopt;
        blocks += (*unpadded + 3) / 4 * 4;
        largest = std::max(largest, *unpacked);
        if (blocks > indexAt)
            return std::nullopt;
    }
    // Its blocks come right after the first stream's header, or another stream comes before it.
    if (indexAt - blocks != 12)
        return std::nullopt;
    return largest;
}

std::uint64_t XzMemory(int fd, std::uint64_t fileSize, const std::vector<unsigned char>& head) {
    std::uint64_t dictionary = FirstXzDictionary(head);
    if (const std::optional<std::uint64_t> largest = LargestXzBlock(fd, fileSize))
        dictionary = std::min(dictionary, *largest);
    return LzmaDecoder + dictionary;
}

// An .lzma file has no signature: libarchive takes one whose properties are valid and whose
// dictionary is one that LZMA encoders write, at most 128 MiB.
bool LooksLikeLzma(const std::vector<unsigned char>& head) {
    if (head.size() < 13 || head[0] >= 9 * 5 * 5)
        return false;
    const std::uint64_t dictionary = LittleEndian(head.data() + 1, 4);
    for (unsigned bits = 12; bits <= 27; ++bits)
        if (dictionary == std::uint64_t{1} << bits || (bits > 12 && dictionary == (std::uint64_t{3} << (bits - 1))))
            return true;
    return dictionary >= 0x00300000 && dictionary <= 0x03F00000 && (dictionary & 0xFFFFF) == 0;
}

std::uint64_t LzmaMemory(const std::vector<unsigned char>& head) {
    const unsigned literalBits = head[0] % 9 + head[0] / 9 % 5;
    std::uint64_t dictionary = LittleEndian(head.data() + 1, 4);
    const std::uint64_t unpacked = LittleEndian(head.data() + 5, 8);
    if (unpacked != ~std::uint64_t{0})
        dictionary = std::min(dictionary, unpacked);
    return LzmaDecoder + (std::uint64_t{0x600} << literalBits) + dictionary;
}

// The dictionary byte of the first member, and, when the file is that one member, what it unpacks
// (its trailer says).
std::uint64_t LzipMemory(int fd, std::uint64_t fileSize, const std::vector<unsigned char>& head) {
    if (head.size() < 6)
        return 0;
    const unsigned bits = head[5] & 0x1f;
    if (bits < 12 || bits > 29)
        return 0; // libarchive reads no such member
    const std::uint64_t base = std::uint64_t{1} << bits;
    std::uint64_t dictionary = base - base / 16 * (head[5] >> 5);
    constexpr std::size_t Trailer = 20;
    if (fileSize >= 6 + Trailer)
        if (const std::optional<std::vector<unsigned char>> trailer = BytesAt(fd, fileSize - Trailer, Trailer);
            trailer && LittleEndian(trailer->data() + 12, 8) == fileSize)
            dictionary = std::min(dictionary, LittleEndian(trailer->data() + 4, 8));
    return LzmaDecoder + dictionary;
}

bool SkippableZstdFrame(const std::vector<unsigned char>& head) {
    return head.size() >= 8 && (head[0] & 0xF0) == 0x50 && LittleEndian(head.data() + 1, 3) == 0x184D2A;
}

// The first frame's window, skippable frames passed by: what its header states, or for a frame in
// one segment its size; no more than what the frame says it unpacks to. NcUnpackBound past
// libzstd's limit, which libarchive keeps.
TMemory ZstdMemory(int fd, std::uint64_t fileSize, std::vector<unsigned char> head) {
    constexpr std::size_t LongestFrameHeader = 18;
    const TMemory unreadable{std::optional<std::uint64_t>(ZstdDecoder)}; // libzstd stops at it
    std::uint64_t frameAt = 0;
    for (int skipped = 0; SkippableZstdFrame(head); ++skipped) {
        frameAt += 8 + LittleEndian(head.data() + 4, 4);
        if (skipped == 16 || frameAt >= fileSize)
            return unreadable;
        std::optional<std::vector<unsigned char>> next = BytesAt(
            fd, frameAt, static_cast<std::size_t>(std::min<std::uint64_t>(LongestFrameHeader, fileSize - frameAt)));
        if (!next)
            return unreadable;
        head = std::move(*next);
    }
    if (head.size() < 6 || LittleEndian(head.data(), 4) != 0xFD2FB528)
        return unreadable;
    const std::uint8_t descriptor = head[4];
    const bool singleSegment = (descriptor & 0x20) != 0;
    const unsigned sizeFlag = descriptor >> 6;
    const unsigned sizeBytes = sizeFlag == 0 ? (singleSegment ? 1 : 0) : 1u << sizeFlag;
    constexpr unsigned DictionaryIdBytes[] = {0, 1, 2, 4};
    std::size_t at = 5;
    std::optional<std::uint64_t> window;
    if (!singleSegment) {
        const unsigned exponent = head[at] >> 3, mantissa = head[at] & 7;
        const std::uint64_t base = std::uint64_t{1} << (10 + exponent);
        window = base + base / 8 * mantissa;
        ++at;
    }
    at += DictionaryIdBytes[descriptor & 3];
    std::optional<std::uint64_t> content;
    if (sizeBytes > 0 && head.size() >= at + sizeBytes)
        content = LittleEndian(head.data() + at, sizeBytes) + (sizeBytes == 2 ? 256 : 0);
    if (singleSegment)
        window = content;
    if (!window)
        return unreadable;
    if (*window > ZstdWindowAllowed)
        return TArchiveProblem{NcUnpackBound, "a zstd frame needs a window of " + Mebibytes(*window) +
                                                  ", and at most " + Mebibytes(ZstdWindowAllowed) + " may be taken"};
    return std::optional<std::uint64_t>(ZstdDecoder + std::min(*window, content.value_or(*window)));
}

std::uint64_t Lz4Memory(const std::vector<unsigned char>& head) {
    if (head.size() < 6)
        return 0;
    const unsigned blockId = (head[5] >> 4) & 7;
    const std::uint64_t block = blockId >= 4 ? std::uint64_t{1} << (8 + 2 * blockId) : Lz4LegacyBlock;
    return 2 * block + Lz4Linked;
}

// What the decoder takes beside libarchive's part, by the file's first bytes; nothing when the
// headers cannot tell.
// `tarHeaders` is cleared where what a tar's long names and extended headers take is not to be
// counted: for a gzip file unpacked whole, whose tar's headers are read once it is unpacked, and for
// a 7z, which is read as no tar.
TMemory DecoderMemory(int fd, std::uint64_t fileSize, const std::vector<unsigned char>& head, bool& tarHeaders) {
    using namespace std::string_view_literals;
    const auto known = [](std::uint64_t bytes) { return TMemory(std::optional<std::uint64_t>(bytes)); };
    if (StartsWith(head, "\x1f\x8b"sv)) {
        // A small one is unpacked whole: its packed bytes and the image are held together.
        const std::optional<std::size_t> whole = WholeGzipSize(fd, fileSize);
        tarHeaders = !whole;
        return known(GzipDecoder + (whole ? fileSize + *whole : 0));
    }
    if (StartsWith(head, "BZh"sv)) {
        const unsigned level = head.size() > 3 && head[3] >= '1' && head[3] <= '9' ? head[3] - '0' : 0;
        return known(BzipDecoder + BzipPerBlockByte * 100000 * level);
    }
    if (StartsWith(head, "\xfd"
                         "7zXZ\0"sv))
        return known(XzMemory(fd, fileSize, head));
    if (StartsWith(head, "LZIP"sv))
        return known(LzipMemory(fd, fileSize, head));
    if (StartsWith(head, "\x28\xb5\x2f\xfd"sv) || SkippableZstdFrame(head))
        return ZstdMemory(fd, fileSize, head);
    if (StartsWith(head, "\x04\x22\x4d\x18"sv))
        return known(Lz4Memory(head));
    if (StartsWith(head, "\x02\x21\x4c\x18"sv))
        return known(2 * Lz4LegacyBlock + Lz4Linked);
    if (StartsWith(head, "7z\xbc\xaf\x27\x1c"sv)) {
        tarHeaders = false;
        return SevenZipMemory(fd, fileSize);
    }
    if (StartsWith(head, "Rar!\x1a\x07"sv))
        return std::optional<std::uint64_t>();
    if (LooksLikeLzma(head))
        return known(LzmaMemory(head));
    return known(0); // a plain tar, cpio or ISO 9660 image, or what libarchive reads as none
}

} // namespace

TArchiveResult<std::optional<std::uint64_t>> LibarchiveReaderMemory(int fd, std::uint64_t fileSize,
                                                                    const TUnpackBounds& bounds) {
    std::optional<std::vector<unsigned char>> head = BytesAt(fd, 0, std::min<std::uint64_t>(HeadSize, fileSize));
    if (!head)
        head.emplace();
    bool tarHeaders = true;
    TMemory decoder = DecoderMemory(fd, fileSize, *head, tarHeaders);
    if (!decoder.Ok() || !decoder.Value())
        return decoder;
    const std::uint64_t beside = tarHeaders ? LibarchiveBesideDecoder : LibarchiveBesideOrdinary;
    const std::uint64_t memory = beside + std::min(*decoder.Value(), std::uint64_t{1} << 62);
    if (memory > bounds.MemoryGrowth)
        return TArchiveProblem{NcUnpackBound, "unpacking needs " + Mebibytes(memory) + " of memory, and at most " +
                                                  Mebibytes(bounds.MemoryGrowth) + " may be taken"};
    return std::optional<std::uint64_t>(memory);
}
