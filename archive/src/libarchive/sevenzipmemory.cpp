/*
 * Estimates the memory that unpacking a 7z takes, from its headers alone. SevenZipMemory finds and
 * checks the header; a plain one goes straight to HeaderMemory, a packed one is first described by
 * ReadStreams and unpacked by UnpackHeader. The Read functions advance one shared cursor and fill
 * a TStreams in file order, because sizes and digests can only be matched to folders already
 * noted. A parse that fails ends in an empty result, meaning that the headers cannot tell, whereas
 * zero means that no decoder memory is counted.
 */
#include "sevenzipmemory.h"

#include "headerbytes.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

// The largest header looked at, packed or unpacked: a 7z of some hundred thousand files.
constexpr std::uint64_t HeaderLimit = 16u << 20;
// The most folders, and coders in all, noted while the header is read.
constexpr std::uint64_t FolderLimit = 1u << 18;
constexpr std::uint64_t CoderLimit = 1u << 18;
// Measured: libarchive holds the unpacked header while it reads it and copies what it keeps of it
// (the names), and builds some 160 bytes for each file.
constexpr std::uint64_t HeaderCopies = 2;
// Above the 160 measured, so the estimate leaves some room.
constexpr std::uint64_t PerFile = 256;

// Unscoped, so that the values compare directly with the optional bytes the cursor gives; an empty
// optional equals none of them.
enum TPropertyId : std::uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnPackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCRC = 0x0A,
    kFolder = 0x0B,
    kCodersUnPackSize = 0x0C,
    kNumUnPackStream = 0x0D,
    kEncodedHeader = 0x17,
};

// What one coder takes: a fixed part, and a dictionary that costs at most what the coder unpacks.
struct TCoderNeed {
    // Counted in full, however little the coder unpacks.
    std::uint64_t Fixed = 0;
    std::uint64_t Dictionary = 0;
    std::uint64_t Output = 0; // its first output among its folder's
};

struct TFolder {
    // The folder's run in TStreams::Needs, which holds the coders of all folders one after
    // another.
    std::size_t FirstCoder = 0, Coders = 0;
    std::uint64_t Outputs = 0;
    // Set by SkipDigests from the folder digests; ReadSubStreams needs it to know which digests
    // are not repeated.
    bool Crc = false;
    std::uint64_t Streams = 1; // the files it unpacks to
};

// Filled by one ReadStreams call. Folders and FolderMemory run in the same order, and each folder
// points into Needs.
struct TStreams {
    std::uint64_t PackPos = 0;
    std::vector<std::uint64_t> PackSizes;
    std::vector<TCoderNeed> Needs;
    std::vector<TFolder> Folders;
    std::vector<std::uint64_t> FolderMemory; // once the unpack sizes are read
    // The first folder's only coder, for a packed header: its method and properties.
    std::vector<unsigned char> FirstMethod, FirstProperties;
    std::vector<std::uint64_t> FirstOutputSizes;
};

struct TMethod {
    std::vector<unsigned char> Id;
    std::uint64_t Fixed;
};
// What libarchive's decoders for the other methods take; LZMA, LZMA2 and PPMd are told by their
// properties.
const TMethod SmallMethods[] = {
    {{0x00}, 0},                                     // copy
    {{0x03}, 64u << 10},                             // delta
    {{0x03, 0x03, 0x01, 0x03}, 64u << 10},           // x86
    {{0x03, 0x03, 0x02, 0x05}, 64u << 10},           // PowerPC
    {{0x03, 0x03, 0x04, 0x01}, 64u << 10},           // IA-64
    {{0x03, 0x03, 0x05, 0x01}, 64u << 10},           // ARM
    {{0x03, 0x03, 0x07, 0x01}, 64u << 10},           // ARM Thumb
    {{0x03, 0x03, 0x08, 0x05}, 64u << 10},           // SPARC
    {{0x0A}, 64u << 10},                             // ARM64
    {{0x03, 0x03, 0x01, 0x1B}, 1u << 20},            // x86 BCJ2, with its streams' buffers
    {{0x04, 0x01, 0x08}, 512u << 10},                // Deflate
    {{0x04, 0x02, 0x02}, 9 * 400000 + (256u << 10)}, // bzip2 at its largest block
    {{0x06, 0xF1, 0x07, 0x01}, 0},                   // AES: libarchive decrypts none
};

const unsigned char Lzma[] = {0x03, 0x01, 0x01};
const unsigned char Lzma2[] = {0x21};
const unsigned char Ppmd[] = {0x03, 0x04, 0x01};

bool Is(const std::vector<unsigned char>& id, const unsigned char* method, std::size_t size) {
    return id.size() == size && std::equal(id.begin(), id.end(), method);
}
// Takes the length from the array, so an id matches only when it has exactly as many bytes as the
// method.
template <std::size_t N> bool Is(const std::vector<unsigned char>& id, const unsigned char (&method)[N]) {
    return Is(id, method, N);
}

// Empty for an unknown method or for properties too short to tell, and ReadFolder then gives up
// the parse. `properties` may be null when `size` is 0, so each size check comes before the first
// access.
std::optional<TCoderNeed> NeedOf(const std::vector<unsigned char>& id, const unsigned char* properties,
                                 std::uint64_t size) {
    if (Is(id, Lzma)) {
        if (size < 5 || properties[0] >= 9 * 5 * 5)
            return std::nullopt;
        // The byte is (pb * 5 + lp) * 9 + lc, and the literal coder grows with lc + lp. For 0x5D,
        // which is 93, lc is 3 and lp is 0, so 0x600 << 3 gives 12 KiB, and 44 KiB with the fixed
        // 32 KiB.
        const unsigned literalBits = properties[0] % 9 + properties[0] / 9 % 5;
        return TCoderNeed{.Fixed = (std::uint64_t{0x600} << literalBits) + (32u << 10),
                          .Dictionary = LittleEndian(properties + 1, 4)};
    }
    if (Is(id, Lzma2)) {
        const std::optional<std::uint64_t> dictionary =
            size >= 1 ? Lzma2Dictionary(properties[0]) : std::optional<std::uint64_t>();
        if (!dictionary)
            return std::nullopt;
        return TCoderNeed{.Fixed = 64u << 10, .Dictionary = *dictionary};
    }
    if (Is(id, Ppmd)) {
        if (size < 5)
            return std::nullopt;
        // The model's memory is stated in bytes 1 to 4. It goes into Fixed, so a small output does
        // not lower it.
        return TCoderNeed{.Fixed = LittleEndian(properties + 1, 4) + (64u << 10)};
    }
    for (const TMethod& method : SmallMethods)
        if (Is(id, method.Id.data(), method.Id.size()))
            return TCoderNeed{.Fixed = method.Fixed};
    return std::nullopt;
}

// Passes `count` CRCs by, each of which may be missing; `defined`, when given, is told which are not.
bool SkipDigests(THeaderCursor& in, std::uint64_t count, std::vector<TFolder>* defined = nullptr) {
    const std::optional<std::uint8_t> allDefined = in.Byte();
    if (!allDefined)
        return false;
    const unsigned char* bits = nullptr;
    // A bitmap follows only when the first byte is 0, one bit for each digest with the highest bit
    // first: 10 digests take 2 bytes.
    if (*allDefined == 0 && (bits = in.Bytes((count + 7) / 8)) == nullptr)
        return false;
    std::uint64_t present = 0;
    // `defined` must hold at least `count` folders. The callers bound `count` before the call,
    // which also bounds this loop.
    for (std::uint64_t i = 0; i < count; ++i) {
        const bool crc = bits == nullptr || ((bits[i / 8] >> (7 - i % 8)) & 1) != 0;
        present += crc ? 1 : 0;
        if (defined != nullptr)
            (*defined)[static_cast<std::size_t>(i)].Crc = crc;
    }
    // Only the digests present are stored, four bytes each.
    return in.Skip(present * 4);
}

bool ReadPackInfo(THeaderCursor& in, TStreams& streams) {
    const std::optional<std::uint64_t> packPos = in.SevenZipNumber();
    const std::optional<std::uint64_t> count = in.SevenZipNumber();
    // Each size takes at least one byte, so a count above the bytes left cannot be true.
    if (!packPos || !count || *count > in.Left())
        return false;
    streams.PackPos = *packPos;
    for (;;) {
        const std::optional<std::uint8_t> id = in.Byte();
        if (!id)
            return false;
        if (*id == kEnd)
            return true;
        if (*id == kSize) {
            // Only the first few are kept: a packed header has one.
            for (std::uint64_t i = 0; i < *count; ++i) {
                const std::optional<std::uint64_t> size = in.SevenZipNumber();
                if (!size)
                    return false;
                if (i < 4)
                    streams.PackSizes.push_back(*size);
            }
        } else if (*id == kCRC) {
            if (!SkipDigests(in, *count))
                return false;
        } else {
            return false;
        }
    }
}

// Reads one folder: its coders, then how their streams are joined. The folder is added to
// streams.Folders only at the end, while its coders go into Needs as they are read.
bool ReadFolder(THeaderCursor& in, TStreams& streams) {
    const std::optional<std::uint64_t> coders = in.SevenZipNumber();
    if (!coders || *coders == 0 || *coders > 64 || streams.Needs.size() + *coders > CoderLimit)
        return false;
    TFolder folder{.FirstCoder = streams.Needs.size(), .Coders = static_cast<std::size_t>(*coders)};
    std::uint64_t inputs = 0;
    for (std::uint64_t i = 0; i < *coders; ++i) {
        const std::optional<std::uint8_t> flags = in.Byte();
        // The low four bits are the id's length, 0x10 says that stream counts follow, and 0x20
        // that properties follow. A coder with 0x80 set is refused.
        if (!flags || (*flags & 0x80) != 0)
            return false;
        const unsigned char* idBytes = in.Bytes(*flags & 0x0F);
        if (idBytes == nullptr)
            return false;
        const std::vector<unsigned char> id(idBytes, idBytes + (*flags & 0x0F));
        std::uint64_t coderInputs = 1, coderOutputs = 1;
        if ((*flags & 0x10) != 0) {
            const std::optional<std::uint64_t> ins = in.SevenZipNumber(), outs = in.SevenZipNumber();
            // Requiring an output for each coder keeps its Output a valid index into the folder's
            // sizes.
            if (!ins || !outs || *ins > 64 || *outs == 0 || *outs > 64)
                return false;
            coderInputs = *ins;
            coderOutputs = *outs;
        }
        const unsigned char* properties = nullptr;
        std::uint64_t propertiesSize = 0;
        if ((*flags & 0x20) != 0) {
            const std::optional<std::uint64_t> size = in.SevenZipNumber();
            if (!size || (properties = in.Bytes(*size)) == nullptr)
                return false;
            propertiesSize = *size;
        }
        std::optional<TCoderNeed> need = NeedOf(id, properties, propertiesSize);
        if (!need)
            return false;
        // The outputs of the coders before it: if the first coder has one output, the second
        // coder's Output is 1.
        need->Output = folder.Outputs;
        streams.Needs.push_back(*need);
        // No folder has been added while the first is being read, so this holds for that folder's
        // first coder alone.
        if (streams.Folders.empty() && i == 0) {
            streams.FirstMethod = id;
            streams.FirstProperties.assign(properties, properties + propertiesSize);
        }
        inputs += coderInputs;
        folder.Outputs += coderOutputs;
    }
    if (folder.Outputs == 0)
        return false;
    // Every output but one feeds an input of another coder; the one left over is what the folder
    // unpacks to. Each pair is stored as two numbers, hence the doubled count below.
    const std::uint64_t bindPairs = folder.Outputs - 1;
    if (bindPairs > inputs)
        return false;
    for (std::uint64_t i = 0; i < bindPairs * 2; ++i)
        if (!in.SevenZipNumber())
            return false;
    // The inputs left unbound come from packed streams, and their indexes are listed only when
    // there are several. BCJ2 with four inputs behind three LZMA coders has 7 inputs and 4
    // outputs, so 3 pairs and 4 listed indexes.
    const std::uint64_t packed = inputs - bindPairs;
    if (packed > 1)
        for (std::uint64_t i = 0; i < packed; ++i)
            if (!in.SevenZipNumber())
                return false;
    streams.Folders.push_back(folder);
    return true;
}

bool ReadUnpackInfo(THeaderCursor& in, TStreams& streams) {
    std::optional<std::uint8_t> id = in.Byte();
    if (id != kFolder)
        return false;
    const std::optional<std::uint64_t> folders = in.SevenZipNumber();
    const std::optional<std::uint8_t> external = in.Byte();
    // A missing byte also compares unequal to 0, so it is refused together with folders stored
    // elsewhere.
    if (!folders || *folders > FolderLimit || external != 0)
        return false;
    for (std::uint64_t i = 0; i < *folders; ++i)
        if (!ReadFolder(in, streams))
            return false;
    if (in.Byte() != kCodersUnPackSize)
        return false;
    // The sizes follow only after all the folders, one for each output in folder order, so the
    // memory is worked out in this second pass.
    for (std::size_t f = 0; f < streams.Folders.size(); ++f) {
        const TFolder& folder = streams.Folders[f];
        std::vector<std::uint64_t> sizes;
        for (std::uint64_t i = 0; i < folder.Outputs; ++i) {
            const std::optional<std::uint64_t> size = in.SevenZipNumber();
            if (!size)
                return false;
            sizes.push_back(*size);
        }
        std::uint64_t memory = 0;
        for (std::size_t c = folder.FirstCoder; c < folder.FirstCoder + folder.Coders; ++c) {
            const TCoderNeed& need = streams.Needs[c];
            // The coders of a folder work together, so their needs add up. A 64 MiB dictionary
            // whose coder unpacks 1 MiB counts as 1 MiB.
            memory += need.Fixed + std::min(need.Dictionary, sizes[need.Output]);
        }
        streams.FolderMemory.push_back(memory);
        if (f == 0)
            streams.FirstOutputSizes = std::move(sizes);
    }
    for (;;) {
        id = in.Byte();
        if (!id)
            return false;
        if (*id == kEnd)
            return true;
        // Whether each folder has its own digest is noted in Crc here, for ReadSubStreams to use.
        if (*id != kCRC || !SkipDigests(in, *folders, &streams.Folders))
            return false;
    }
}

// Says how the folders divide into files. Without a kNumUnPackStream each folder keeps its default
// of one, and the counts must be read before the sizes and digests that depend on them.
bool ReadSubStreams(THeaderCursor& in, TStreams& streams) {
    for (;;) {
        const std::optional<std::uint8_t> id = in.Byte();
        if (!id)
            return false;
        if (*id == kEnd)
            return true;
        if (*id == kNumUnPackStream) {
            for (TFolder& folder : streams.Folders) {
                const std::optional<std::uint64_t> count = in.SevenZipNumber();
                if (!count)
                    return false;
                folder.Streams = *count;
            }
        } else if (*id == kSize) {
            // The last file's size is not stored, as it is what remains of the folder: three files
            // have two sizes, and one file or none has no size here.
            for (const TFolder& folder : streams.Folders)
                for (std::uint64_t i = 1; i < folder.Streams; ++i)
                    if (!in.SevenZipNumber())
                        return false;
        } else if (*id == kCRC) {
            std::uint64_t digests = 0;
            for (const TFolder& folder : streams.Folders) {
                // A digest takes at least one bit, so a larger count cannot be true. Checking each
                // folder before adding also keeps the sum from overflowing.
                if (folder.Streams > in.Left() * 8)
                    return false;
                // A folder of one file with its own digest does not repeat it. Folders of one file
                // with a digest, one without and three files give 0 + 1 + 3 = 4 digests.
                if (folder.Streams != 1 || !folder.Crc)
                    digests += folder.Streams;
            }
            if (digests > in.Left() * 8 || !SkipDigests(in, digests))
                return false;
        } else {
            return false;
        }
    }
}

// Hands each section to its reader until kEnd. An unknown id fails the parse, since its length is
// not known and the cursor could not be moved past it.
bool ReadStreams(THeaderCursor& in, TStreams& streams) {
    for (;;) {
        const std::optional<std::uint8_t> id = in.Byte();
        if (!id)
            return false;
        bool read = true;
        switch (*id) {
        case kEnd:
            return true;
        case kPackInfo:
            read = ReadPackInfo(in, streams);
            break;
        case kUnPackInfo:
            read = ReadUnpackInfo(in, streams);
            break;
        case kSubStreamsInfo:
            read = ReadSubStreams(in, streams);
            break;
        default:
            return false;
        }
        if (!read)
            return false;
    }
}

// The largest and not the sum: one folder's decoders are counted at a time. Without folders it is
// zero.
std::uint64_t LargestFolder(const TStreams& streams) {
    return streams.FolderMemory.empty() ? 0
                                        : *std::max_element(streams.FolderMemory.begin(), streams.FolderMemory.end());
}

// The memory of an unpacked header: its decoders, and what libarchive builds for its files.
std::optional<std::uint64_t> HeaderMemory(THeaderCursor& in, std::uint64_t headerSize) {
    // `in` stands just after the kHeader byte, which the caller has taken.
    std::uint64_t folders = 0, files = 0;
    for (bool done = false; !done;) {
        const std::optional<std::uint8_t> id = in.Byte();
        if (!id)
            return std::nullopt;
        switch (*id) {
        case kEnd:
            done = true;
            break;
        case kArchiveProperties:
            for (;;) {
                const std::optional<std::uint8_t> type = in.Byte();
                if (!type)
                    return std::nullopt;
                // Leaves the inner loop only; a type of 0 ends the list of properties.
                if (*type == 0)
                    break;
                const std::optional<std::uint64_t> size = in.SevenZipNumber();
                if (!size || !in.Skip(*size))
                    return std::nullopt;
            }
            break;
        case kAdditionalStreamsInfo:
        case kMainStreamsInfo: {
            // Fresh for each section, so that the additional and the main streams do not mix; the
            // larger need of the two is kept.
            TStreams streams;
            if (!ReadStreams(in, streams))
                return std::nullopt;
            folders = std::max(folders, LargestFolder(streams));
            break;
        }
        case kFilesInfo: {
            const std::optional<std::uint64_t> count = in.SevenZipNumber();
            if (!count)
                return std::nullopt;
            files = *count;
            done = true; // what follows are the files' properties
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // The stated file count is capped at eight for each header byte, so a 100-byte header claiming
    // a million files counts 800 of them, or 204,800 bytes. The cap also keeps the product from
    // overflowing.
    return folders + HeaderCopies * headerSize + std::min<std::uint64_t>(files, headerSize * 8) * PerFile;
}

// A header packed with LZMA or LZMA2 alone, as 7-Zip packs them, unpacked; nothing for any other.
std::optional<std::vector<unsigned char>> UnpackHeader(int fd, std::uint64_t fileSize, const TStreams& streams,
                                                       std::uint64_t& decoderMemory) {
    // Only one coder with one output can be run as the single filter below; a chain of coders is
    // left to the caller as unknown.
    if (streams.Folders.size() != 1 || streams.Folders[0].Coders != 1 || streams.PackSizes.empty() ||
        streams.FirstOutputSizes.size() != 1)
        return std::nullopt;
    const std::uint64_t packed = streams.PackSizes[0], unpacked = streams.FirstOutputSizes[0];
    // Offsets count from the end of the 32-byte start. Each part is bounded before the sum, so the
    // sum cannot wrap round, and nothing is allocated before the limits hold.
    if (packed > HeaderLimit || unpacked > HeaderLimit || streams.PackPos > fileSize ||
        32 + streams.PackPos + packed > fileSize)
        return std::nullopt;
    // The second entry ends the filter chain for liblzma.
    lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (Is(streams.FirstMethod, Lzma))
        filters[0].id = LZMA_FILTER_LZMA1;
    else if (Is(streams.FirstMethod, Lzma2))
        filters[0].id = LZMA_FILTER_LZMA2;
    else
        return std::nullopt;
    // Allocates the options that are released below. Both LZMA and LZMA2 give an
    // lzma_options_lzma, so the cast that follows holds for either.
    if (lzma_properties_decode(&filters[0], nullptr, streams.FirstProperties.data(), streams.FirstProperties.size()) !=
        LZMA_OK)
        return std::nullopt;
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // Taken from the declared folder and not from the dictionary adjusted below. The caller uses
    // it only when a header is returned.
    decoderMemory = LargestFolder(streams);
    // A dictionary as large as what it unpacks gives the same bytes, and no larger one is taken.
    options->dict_size = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(options->dict_size, LZMA_DICT_SIZE_MIN, std::max<std::uint64_t>(unpacked, 4096)));
    // A failed read is looked at only after the decoder is started, so that both failures share
    // one clean-up.
    std::optional<std::vector<unsigned char>> input = BytesAt(fd, 32 + streams.PackPos, packed);
    std::vector<unsigned char> output(unpacked);
    lzma_stream stream = LZMA_STREAM_INIT;
    // A raw decoder, because a 7z stores the packed bytes without an .xz or .lzma header around
    // them.
    const lzma_ret started = lzma_raw_decoder(&stream, filters);
    // The started decoder no longer needs the options. With no allocator passed, liblzma took them
    // from malloc, so free is the match.
    free(filters[0].options);
    if (started != LZMA_OK || !input) {
        lzma_end(&stream);
        return std::nullopt;
    }
    stream.next_in = input->data();
    stream.avail_in = input->size();
    stream.next_out = output.data();
    stream.avail_out = output.size();
    // All the input and all the room for output are given at once, so a single call is enough.
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    // LZMA without an end marker may fill the output and still return LZMA_OK, so a full output
    // decides, with either result accepted.
    const bool whole = stream.avail_out == 0 && (result == LZMA_OK || result == LZMA_STREAM_END);
    lzma_end(&stream);
    if (!whole)
        return std::nullopt;
    return output;
}

} // namespace

// Zero lets LibarchiveReaderMemory go on with no decoder memory added, while an empty result makes
// it report that the headers cannot tell.
std::optional<std::uint64_t> SevenZipMemory(int fd, std::uint64_t fileSize) {
    const std::optional<std::vector<unsigned char>> start = BytesAt(fd, 0, 32);
    if (!start)
        return 0;
    const unsigned char* signature = start->data();
    // The start header holds the offset of the next header at byte 12, its size at 20 and its CRC
    // at 28; the offset counts from byte 32.
    const std::uint64_t nextOffset = LittleEndian(signature + 12, 8), nextSize = LittleEndian(signature + 20, 8);
    const std::uint32_t nextCrc = static_cast<std::uint32_t>(LittleEndian(signature + 28, 4));
    // Offset and size are each held to the file's size first, so that their sum cannot wrap round
    // to a small number.
    if (nextSize == 0 || nextOffset > fileSize || nextSize > fileSize || 32 + nextOffset + nextSize > fileSize)
        return 0; // empty, or cut short: libarchive reads no further
    // The header is there but too large to look at, so the answer is unknown rather than zero.
    if (nextSize > HeaderLimit)
        return std::nullopt;
    const std::optional<std::vector<unsigned char>> next = BytesAt(fd, 32 + nextOffset, nextSize);
    if (!next || lzma_crc32(next->data(), next->size(), 0) != nextCrc)
        return 0;
    THeaderCursor in(next->data(), next->size());
    const std::optional<std::uint8_t> kind = in.Byte();
    if (kind == kHeader)
        return HeaderMemory(in, next->size());
    if (kind != kEncodedHeader)
        return 0;
    TStreams packedHeader;
    if (!ReadStreams(in, packedHeader))
        return std::nullopt;
    std::uint64_t decoder = 0;
    const std::optional<std::vector<unsigned char>> header = UnpackHeader(fd, fileSize, packedHeader, decoder);
    if (!header)
        return std::nullopt;
    THeaderCursor unpacked(header->data(), header->size());
    // The unpacked bytes must be a plain header; one that is packed again gives no answer.
    if (unpacked.Byte() != kHeader)
        return std::nullopt;
    const std::optional<std::uint64_t> memory = HeaderMemory(unpacked, header->size());
    if (!memory)
        return std::nullopt;
    // Unpacking the header and unpacking the files come one after the other, so the larger need
    // counts. A 1 MiB decoder with a 2 MiB header takes 1 + 2 * 2 = 5 MiB in the first step, which
    // matters only if the second needs less.
    return std::max(*memory, decoder + HeaderCopies * header->size());
}
