/*
 * Unpacks members, checks them against the size and CRC that the archive states, and writes them
 * out. Members that pass FitsWholeBuffer can be handled in memory: WritePackedMember goes from
 * packed bytes to the file, while UnpackWhole stops at unpacked bytes for WriteUnpackedMember to
 * check and write later. StreamMember handles a member in chunks, through one of our decoders or
 * libzip. Functions returning TMemberResult give an empty result on success.
 */
#include "zipunpack.h"

#include "zipdecoders.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Deflate cannot expand data more than about 1032 times; a larger claim is a lie that the
// streaming path, which never trusts the claim for memory, will expose.
constexpr std::uint64_t MaxDeflateRatio = 1032;
constexpr std::size_t StreamChunk = 256u << 10;

struct TDecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

// A libdeflate decompressor must not be used by two threads at once, so each thread makes its own
// on first use and frees it when the thread ends. InflateWhole turns a null result into a problem.
libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, TDecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

// Room for one member's unpacked bytes. Each thread keeps its room between members, so that large
// members do not map and unmap fresh memory every time; unusually large room is given back.
class TUnpackBuffer {
public:
    // The room belongs to the thread, not to the object, so a thread may have just one
    // TUnpackBuffer in use at a time: a second would hand out the same memory.
    explicit TUnpackBuffer(std::size_t size) {
        size = std::max<std::size_t>(size, 1); // never a null pointer, even for an empty member
        if (Room().Capacity < size) {
            Room().Data.reset();
            Room().Data = std::make_unique_for_overwrite<unsigned char[]>(size);
            Room().Capacity = size;
        }
    }
    ~TUnpackBuffer() {
        // Room of up to 16 MiB stays with the thread for the next member; anything larger is freed
        // here.
        if (Room().Capacity > KeptCapacity)
            Room() = {};
    }
    TUnpackBuffer(const TUnpackBuffer&) = delete;
    TUnpackBuffer& operator=(const TUnpackBuffer&) = delete;
    unsigned char* Get() { return Room().Data.get(); }

private:
    static constexpr std::size_t KeptCapacity = 16u << 20;
    struct TRoom {
        std::unique_ptr<unsigned char[]> Data;
        std::size_t Capacity = 0;
    };
    static TRoom& Room() {
        thread_local TRoom room;
        return room;
    }
};

TMemberProblem DataProblem(std::string detail) {
    return {ZnDataError, std::move(detail)};
}

// A member's unpacked bytes, read piece by piece.
class TUnpackedStream {
public:
    virtual ~TUnpackedStream() = default;
    // Up to `capacity` bytes; 0 at the end, -1 on an error (see Error()).
    virtual std::int64_t Read(unsigned char* buffer, std::size_t capacity) = 0;
    virtual std::string Error() const = 0;
};

class TLibzipStream final : public TUnpackedStream {
public:
    explicit TLibzipStream(std::unique_ptr<TZipArchive::TReader> reader) : FReader(std::move(reader)) {}
    std::int64_t Read(unsigned char* buffer, std::size_t capacity) override { return FReader->Read(buffer, capacity); }
    std::string Error() const override { return FReader->Error(); }

private:
    std::unique_ptr<TZipArchive::TReader> FReader;
};

// Packed bytes read through libzip as they are stored, unpacked by one of our decoders.
class TDecodedStream final : public TUnpackedStream {
public:
    TDecodedStream(std::unique_ptr<TZipArchive::TReader> packed, std::unique_ptr<TMemberDecoder> decoder)
        : FPacked(std::move(packed)), FDecoder(std::move(decoder)),
          FBuffer(std::make_unique_for_overwrite<unsigned char[]>(PackedChunk)) {}

    // Decode takes what it uses off the front of FInput and shrinks `out` by what it writes. The
    // loop goes on until there is output, an end or an error, because a caller takes 0 for the end
    // of the member.
    std::int64_t Read(unsigned char* buffer, std::size_t capacity) override {
        for (;;) {
            // A refill overwrites FBuffer, which FInput points into, so it has to wait until
            // FInput is used up. Once the packed data has ended, Decode is still called with empty
            // input to give out what it holds back.
            if (FInput.empty() && !FInputEnded && !Refill())
                return -1;
            std::span<unsigned char> out(buffer, capacity);
            std::size_t inputBefore = FInput.size();
            if (!FDecoder->Decode(FInput, out, FError))
                return -1;
            std::size_t produced = capacity - out.size();
            if (produced > 0)
                return static_cast<std::int64_t>(produced);
            // Input was used but gave no output yet, so there is progress and the decoder is asked
            // again.
            if (FInput.size() != inputBefore)
                continue;
            if (FDecoder->Finished())
                return 0; // bytes after the end of the stream are not unpacked
            // Neither input used nor output made, and the stream is not finished: another round
            // would change nothing. Empty input here means that the packed data ran out.
            FError = FInput.empty() ? "the packed data ends early" : "the packed data cannot be unpacked";
            return -1;
        }
    }
    std::string Error() const override { return FError; }

private:
    static constexpr std::size_t PackedChunk = 64u << 10;

    bool Refill() {
        std::int64_t got = FPacked->Read(FBuffer.get(), PackedChunk);
        if (got < 0) {
            FError = FPacked->Error();
            return false;
        }
        FInputEnded = got == 0;
        FInput = std::span<const unsigned char>(FBuffer.get(), static_cast<std::size_t>(got));
        return true;
    }

    std::unique_ptr<TZipArchive::TReader> FPacked;
    std::unique_ptr<TMemberDecoder> FDecoder;
    std::unique_ptr<unsigned char[]> FBuffer;
    std::span<const unsigned char> FInput;
    bool FInputEnded = false;
    std::string FError;
};

std::unique_ptr<TUnpackedStream> OpenStream(TZipArchive& archive, const TZipEntry& entry, std::string& error) {
    // Our own decoder comes first where there is one for the method; it needs the bytes as stored,
    // so the member is opened packed. Otherwise libzip does the unpacking.
    if (std::unique_ptr<TMemberDecoder> decoder = MakeDecoder(entry.Method, entry.Size)) {
        std::unique_ptr<TZipArchive::TReader> packed = archive.OpenPacked(entry, error);
        if (!packed)
            return nullptr;
        return std::make_unique<TDecodedStream>(std::move(packed), std::move(decoder));
    }
    std::unique_ptr<TZipArchive::TReader> reader = archive.OpenUnpacked(entry, error);
    if (!reader)
        return nullptr;
    return std::make_unique<TLibzipStream>(std::move(reader));
}

// Inflates a deflated member that FitsWholeBuffer into `out`, room for exactly entry.Size bytes.
TMemberResult InflateWhole(const TZipEntry& entry, const unsigned char* packed, unsigned char* out) {
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (decompressor == nullptr)
        return DataProblem(std::strerror(ENOMEM));
    // Without a count to return, libdeflate insists on exactly entry.Size bytes of output.
    switch (libdeflate_deflate_decompress(decompressor, packed, entry.PackedSize, out, entry.Size, nullptr)) {
    case LIBDEFLATE_SUCCESS:
        return std::nullopt;
    case LIBDEFLATE_SHORT_OUTPUT:
        return DataProblem("less data than the archive states");
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return DataProblem("more data than the archive states");
    default:
        return DataProblem("invalid deflate data");
    }
}

// A stored member is written straight from its packed bytes, using entry.Size as the length. If
// the two sizes differed, that could read past the end of the buffer.
TMemberResult StoredSizeProblem(const TZipEntry& entry) {
    if (entry.PackedSize != entry.Size)
        return DataProblem("stored size and size disagree");
    return std::nullopt;
}

} // namespace

TMemberProblem StoppedProblem() {
    // The last field marks a stop asked for by the caller, which otherwise carries the same code
    // as a failed write.
    return {ZnWriteFailed, {}, true};
}

TMemberProblem WriteProblem(int error) {
    // A used-up quota counts as a full disk.
    if (error == ENOSPC || error == EDQUOT)
        return {ZnDiskFull, {}};
    return {ZnWriteFailed, std::strerror(error)};
}

bool CanUnpack(std::int32_t method) noexcept {
    // The 0 asks libzip about unpacking rather than packing; the answer depends on the compression
    // libraries it was built with.
    return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE || HasOwnDecoder(method) ||
           zip_compression_method_supported(method, 0) != 0;
}

// Tells whether a member may be unpacked into one buffer of its stated size. Stored members need
// just the limit here, as their sizes are compared when they are unpacked; methods other than
// store and deflate are refused.
bool FitsWholeBuffer(const TZipEntry& entry, std::uint64_t limit) noexcept {
    if (entry.Size > limit || entry.PackedSize > limit)
        return false;
    if (entry.Method == ZIP_CM_STORE)
        return true;
    // The first 1024 bytes are allowed for free, which lets tiny members pass, and the min keeps
    // the subtraction from wrapping. With 10 packed bytes a size of 11000 passes (9976 / 1032 =
    // 9), while 20000 does not (18976 / 1032 = 18).
    return entry.Method == ZIP_CM_DEFLATE &&
           (entry.Size - std::min<std::uint64_t>(entry.Size, 1024)) / MaxDeflateRatio <= entry.PackedSize;
}

TMemberResult WriteUnpackedMember(const TZipEntry& entry, const unsigned char* data, const TFolderHandle& folder,
                                  const std::string& leaf) {
    // The CRC is checked before TOutputFile is made, because making it removes a file of the same
    // name: damaged data leaves the old file in place.
    if (libdeflate_crc32(0, data, entry.Size) != entry.Crc)
        return DataProblem("CRC mismatch");
    TOutputFile file(folder, leaf);
    // Write also fails when the file could not be created, even for an empty member, so the
    // constructor's error is reported here too.
    if (!file.Write(data, entry.Size) || !file.Commit())
        return WriteProblem(file.Error());
    return std::nullopt;
}

TMemberResult WritePackedMember(const TZipEntry& entry, const unsigned char* packed, const TFolderHandle& folder,
                                const std::string& leaf) {
    if (entry.Method == ZIP_CM_STORE) {
        if (TMemberResult problem = StoredSizeProblem(entry))
            return problem;
        return WriteUnpackedMember(entry, packed, folder, leaf);
    }
    TUnpackBuffer unpacked(entry.Size);
    if (TMemberResult problem = InflateWhole(entry, packed, unpacked.Get()))
        return problem;
    return WriteUnpackedMember(entry, unpacked.Get(), folder, leaf);
}

// Leaves `unpacked` as it was on failure. The CRC is not checked here; WriteUnpackedMember does
// that before writing.
TMemberResult UnpackWhole(const TZipEntry& entry, const TPackedBytes& packed, TPackedBytes& unpacked) {
    if (entry.Method == ZIP_CM_STORE) {
        if (TMemberResult problem = StoredSizeProblem(entry))
            return problem;
        // Stored bytes are already the result, so both pointers share one buffer instead of
        // copying it.
        unpacked = packed;
        return std::nullopt;
    }
    // Never a null pointer, even for an empty member.
    TPackedBytes room = std::make_shared_for_overwrite<unsigned char[]>(std::max<std::uint64_t>(entry.Size, 1));
    if (TMemberResult problem = InflateWhole(entry, packed.get(), room.get()))
        return problem;
    unpacked = std::move(room);
    return std::nullopt;
}

TMemberResult StreamMember(TZipArchive& archive, const TZipEntry& entry, const TFolderHandle& folder,
                           const std::string& leaf, TExtractProgress& progress) {
    std::string error;
    // Opened before the output file is made, so a member that cannot be opened does not cost an
    // existing file of that name.
    std::unique_ptr<TUnpackedStream> stream = OpenStream(archive, entry, error);
    if (!stream)
        return DataProblem(error);
    TOutputFile file(folder, leaf);
    if (file.Error() != 0)
        return WriteProblem(file.Error());

    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(StreamChunk);
    std::uint64_t total = 0;
    std::uint32_t crc = 0;
    for (;;) {
        // Asked before each chunk, so a stop takes effect within 256 KiB of output. This and every
        // other return before Commit lets the destructor of `file` remove the partial file.
        if (progress.During())
            return StoppedProblem();
        std::int64_t got = stream->Read(chunk.get(), StreamChunk);
        if (got < 0)
            return DataProblem(stream->Error());
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        // Declared sizes lie: nothing beyond the size that the budget was asked for is written.
        if (total > entry.Size)
            return DataProblem("more data than the archive states");
        // The CRC is carried from chunk to chunk, starting at 0, and gives the same value as one
        // pass over the whole member.
        crc = libdeflate_crc32(crc, chunk.get(), static_cast<std::size_t>(got));
        if (!file.Write(chunk.get(), static_cast<std::size_t>(got)))
            return WriteProblem(file.Error());
    }
    // Too much data was caught in the loop, so a difference here means too little. Size and CRC
    // have to be checked before Commit, after which the file stays.
    if (total != entry.Size)
        return DataProblem("less data than the archive states");
    if (crc != entry.Crc)
        return DataProblem("CRC mismatch");
    if (!file.Commit())
        return WriteProblem(file.Error());
    return std::nullopt;
}
