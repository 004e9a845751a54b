#include "zipunpack.h"

#include "zipdecoders.h"
#include "zipformat.h"
#include "zipppmd.h"

#include <libdeflate.h>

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

libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, TDecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

// Room for one member's unpacked bytes. Each thread keeps its room between members, so that large
// members do not map and unmap fresh memory every time; unusually large room is given back.
class TUnpackBuffer {
public:
    explicit TUnpackBuffer(std::size_t size) {
        size = std::max<std::size_t>(size, 1); // never a null pointer, even for an empty member
        if (Room().Capacity < size) {
            Room().Data.reset();
            Room().Data = std::make_unique_for_overwrite<unsigned char[]>(size);
            Room().Capacity = size;
        }
    }
    ~TUnpackBuffer() {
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

TArchiveProblem DataProblem(std::string detail) {
    return {NcDataError, std::move(detail)};
}

// Packed bytes unpacked by one of our decoders.
class TDecodedStream final : public TUnpackedStream {
public:
    TDecodedStream(std::unique_ptr<TZipArchive::TReader> packed, std::unique_ptr<TMemberDecoder> decoder)
        : FPacked(std::move(packed)), FDecoder(std::move(decoder)),
          FBuffer(std::make_unique_for_overwrite<unsigned char[]>(PackedChunk)) {}

    TArchiveResult<std::size_t> Read(unsigned char* buffer, std::size_t capacity) override {
        for (;;) {
            if (FInput.empty() && !FInputEnded) {
                if (TArchiveStatus refilled = Refill(); !refilled.Ok())
                    return std::move(refilled).Problem();
            }
            std::span<unsigned char> out(buffer, capacity);
            std::size_t inputBefore = FInput.size();
            if (TArchiveStatus decoded = FDecoder->Decode(FInput, out); !decoded.Ok())
                return std::move(decoded).Problem();
            std::size_t produced = capacity - out.size();
            if (produced > 0)
                return produced;
            if (FInput.size() != inputBefore)
                continue;
            if (FDecoder->Finished())
                return std::size_t{0}; // bytes after the end of the stream are not unpacked
            return DataProblem(FInput.empty() ? "the packed data ends early" : "the packed data cannot be unpacked");
        }
    }

private:
    static constexpr std::size_t PackedChunk = 64u << 10;

    TArchiveStatus Refill() {
        TArchiveResult<std::size_t> got = FPacked->Read(FBuffer.get(), PackedChunk);
        if (!got.Ok())
            return std::move(got).Problem();
        FInputEnded = got.Value() == 0;
        FInput = std::span<const unsigned char>(FBuffer.get(), got.Value());
        return {};
    }

    std::unique_ptr<TZipArchive::TReader> FPacked;
    std::unique_ptr<TMemberDecoder> FDecoder;
    std::unique_ptr<unsigned char[]> FBuffer;
    std::span<const unsigned char> FInput;
    bool FInputEnded = false;
};

// A stored member's bytes: its packed bytes as they are.
class TStoredStream final : public TUnpackedStream {
public:
    explicit TStoredStream(std::unique_ptr<TZipArchive::TReader> packed) : FPacked(std::move(packed)) {}
    TArchiveResult<std::size_t> Read(unsigned char* buffer, std::size_t capacity) override {
        return FPacked->Read(buffer, capacity);
    }

private:
    std::unique_ptr<TZipArchive::TReader> FPacked;
};

TArchiveResult<std::unique_ptr<TUnpackedStream>> OpenStream(TZipArchive& archive, const TZipEntry& entry) {
    if (entry.Method == MethodPpmd)
        return OpenPpmdStream(archive, entry);
    std::unique_ptr<TMemberDecoder> decoder = MakeDecoder(entry.Method, entry.Size);
    if (!decoder && entry.Method != MethodStore)
        return TArchiveProblem{NcUnsupportedMethod, "method " + std::to_string(entry.Method)};
    TArchiveResult<std::unique_ptr<TZipArchive::TReader>> packed = archive.OpenPacked(entry);
    if (!packed.Ok())
        return std::move(packed).Problem();
    if (!decoder)
        return std::unique_ptr<TUnpackedStream>(std::make_unique<TStoredStream>(std::move(packed).Value()));
    return std::unique_ptr<TUnpackedStream>(
        std::make_unique<TDecodedStream>(std::move(packed).Value(), std::move(decoder)));
}

// Inflates a deflated member that FitsWholeBuffer into `out`, room for exactly entry.Size bytes.
TArchiveStatus InflateWhole(const TZipEntry& entry, const unsigned char* packed, unsigned char* out) {
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (decompressor == nullptr)
        return DataProblem(std::strerror(ENOMEM));
    // Without a count to return, libdeflate insists on exactly entry.Size bytes of output.
    switch (libdeflate_deflate_decompress(decompressor, packed, entry.PackedSize, out, entry.Size, nullptr)) {
    case LIBDEFLATE_SUCCESS:
        return {};
    case LIBDEFLATE_SHORT_OUTPUT:
        return DataProblem("less data than the archive states");
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return DataProblem("more data than the archive states");
    default:
        return DataProblem("invalid deflate data");
    }
}

TArchiveStatus CheckStoredSize(const TZipEntry& entry) {
    if (entry.PackedSize != entry.Size)
        return DataProblem("stored size and size disagree");
    return {};
}

TArchiveStatus CheckCrc(const TZipEntry& entry, const unsigned char* data) {
    if (libdeflate_crc32(0, data, entry.Size) != entry.Crc)
        return DataProblem("CRC mismatch");
    return {};
}

// Gives `use` the member's unpacked bytes, their size checked: a stored member's packed bytes
// themselves, else unpacked into the thread's room.
template <class Use> TArchiveStatus WithUnpacked(const TZipEntry& entry, const unsigned char* packed, Use use) {
    if (entry.Method == MethodStore) {
        if (TArchiveStatus sized = CheckStoredSize(entry); !sized.Ok())
            return sized;
        return use(packed);
    }
    TUnpackBuffer unpacked(entry.Size);
    if (TArchiveStatus inflated = InflateWhole(entry, packed, unpacked.Get()); !inflated.Ok())
        return inflated;
    return use(unpacked.Get());
}

} // namespace

TArchiveProblem StoppedProblem() {
    return {NcWriteFailed, "the extraction was stopped"};
}

bool CanUnpack(std::int32_t method) noexcept {
    return method == MethodStore || method == MethodPpmd || HasOwnDecoder(method);
}

bool FitsWholeBuffer(const TZipEntry& entry, std::uint64_t limit) noexcept {
    if (entry.Size > limit || entry.PackedSize > limit)
        return false;
    if (entry.Method == MethodStore)
        return true;
    return entry.Method == MethodDeflate &&
           (entry.Size - std::min<std::uint64_t>(entry.Size, 1024)) / MaxDeflateRatio <= entry.PackedSize;
}

namespace {

// Checks the CRC of a member's unpacked bytes, then writes the file.
TArchiveStatus WriteUnpackedMember(const TZipEntry& entry, const unsigned char* data, const TFolderHandle& folder,
                                   const std::string& leaf) {
    if (TArchiveStatus crc = CheckCrc(entry, data); !crc.Ok())
        return crc;
    TArchiveResult<TOutputFile> file = TOutputFile::Create(folder, leaf);
    if (!file.Ok())
        return std::move(file).Problem();
    if (TArchiveStatus written = file.Value().Write(data, entry.Size); !written.Ok())
        return written;
    return file.Value().Commit();
}

} // namespace

TArchiveStatus WritePackedMember(const TZipEntry& entry, const unsigned char* packed, const TFolderOpener& folder,
                                 const std::string& leaf, const TBytesWanted& wanted, bool& noFile) {
    return WithUnpacked(entry, packed, [&](const unsigned char* data) {
        if (wanted && !wanted(std::string_view(reinterpret_cast<const char*>(data), entry.Size))) {
            noFile = true;
            return CheckCrc(entry, data);
        }
        TArchiveResult<TFolderHandle> opened = folder();
        if (!opened.Ok())
            return TArchiveStatus(std::move(opened).Problem());
        return WriteUnpackedMember(entry, data, opened.Value(), leaf);
    });
}

TArchiveStatus CheckPackedMember(const TZipEntry& entry, const unsigned char* packed) {
    return WithUnpacked(entry, packed, [&](const unsigned char* data) { return CheckCrc(entry, data); });
}

namespace {

// Unpacks a member piece by piece, its size and CRC checked, handing each piece to `take`, which
// returns a status; a stop asked of `progress` ends it.
template <class Take>
TArchiveStatus StreamThrough(TUnpackedStream& stream, const TZipEntry& entry, TExtractProgress& progress, Take take) {
    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(StreamChunk);
    std::uint64_t total = 0;
    std::uint32_t crc = 0;
    for (;;) {
        if (progress.During())
            return StoppedProblem();
        TArchiveResult<std::size_t> got = stream.Read(chunk.get(), StreamChunk);
        if (!got.Ok())
            return std::move(got).Problem();
        if (got.Value() == 0)
            break;
        total += got.Value();
        // Declared sizes lie: nothing beyond the size that the budget was asked for is written.
        if (total > entry.Size)
            return DataProblem("more data than the archive states");
        crc = libdeflate_crc32(crc, chunk.get(), got.Value());
        if (TArchiveStatus taken = take(chunk.get(), got.Value()); !taken.Ok())
            return taken;
    }
    if (total != entry.Size)
        return DataProblem("less data than the archive states");
    if (crc != entry.Crc)
        return DataProblem("CRC mismatch");
    return {};
}

} // namespace

TArchiveStatus StreamMember(TZipArchive& archive, const TZipEntry& entry, const TFolderHandle& folder,
                            const std::string& leaf, TExtractProgress& progress) {
    TArchiveResult<std::unique_ptr<TUnpackedStream>> stream = OpenStream(archive, entry);
    if (!stream.Ok())
        return std::move(stream).Problem();
    TArchiveResult<TOutputFile> created = TOutputFile::Create(folder, leaf);
    if (!created.Ok())
        return std::move(created).Problem();
    TOutputFile& file = created.Value();
    TArchiveStatus streamed =
        StreamThrough(*stream.Value(), entry, progress,
                      [&file](const unsigned char* data, std::size_t size) { return file.Write(data, size); });
    if (!streamed.Ok())
        return streamed;
    return file.Commit();
}

TArchiveStatus CheckStreamedMember(TZipArchive& archive, const TZipEntry& entry, TExtractProgress& progress) {
    TArchiveResult<std::unique_ptr<TUnpackedStream>> stream = OpenStream(archive, entry);
    if (!stream.Ok())
        return std::move(stream).Problem();
    return StreamThrough(*stream.Value(), entry, progress,
                         [](const unsigned char*, std::size_t) { return TArchiveStatus(); });
}
