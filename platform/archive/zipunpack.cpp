#include "zipunpack.h"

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

TMemberProblem DataProblem(std::string detail) {
    return {ZnDataError, std::move(detail)};
}

TMemberResult WriteWhole(const TZipEntry& entry, const unsigned char* data, const TFolderHandle& folder,
                         const std::string& leaf) {
    if (libdeflate_crc32(0, data, entry.Size) != entry.Crc)
        return DataProblem("CRC mismatch");
    TOutputFile file(folder, leaf);
    if (!file.Write(data, entry.Size) || !file.Commit())
        return WriteProblem(file.Error());
    return std::nullopt;
}

} // namespace

TMemberProblem WriteProblem(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return {ZnDiskFull, {}};
    return {ZnWriteFailed, std::strerror(error)};
}

bool CanUnpack(std::int32_t method) noexcept {
    return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE || zip_compression_method_supported(method, 0) != 0;
}

bool FitsWholeBuffer(const TZipEntry& entry, std::uint64_t limit) noexcept {
    if (entry.Size > limit || entry.PackedSize > limit)
        return false;
    if (entry.Method == ZIP_CM_STORE)
        return true;
    return entry.Method == ZIP_CM_DEFLATE &&
           (entry.Size - std::min<std::uint64_t>(entry.Size, 1024)) / MaxDeflateRatio <= entry.PackedSize;
}

TMemberResult WritePackedMember(const TZipEntry& entry, const unsigned char* packed, const TFolderHandle& folder,
                                const std::string& leaf) {
    if (entry.Method == ZIP_CM_STORE) {
        if (entry.PackedSize != entry.Size)
            return DataProblem("stored size and size disagree");
        return WriteWhole(entry, packed, folder, leaf);
    }
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (decompressor == nullptr)
        return DataProblem(std::strerror(ENOMEM));
    TUnpackBuffer unpacked(entry.Size);
    // Without a count to return, libdeflate insists on exactly entry.Size bytes of output.
    libdeflate_result result =
        libdeflate_deflate_decompress(decompressor, packed, entry.PackedSize, unpacked.Get(), entry.Size, nullptr);
    switch (result) {
    case LIBDEFLATE_SUCCESS:
        return WriteWhole(entry, unpacked.Get(), folder, leaf);
    case LIBDEFLATE_SHORT_OUTPUT:
        return DataProblem("less data than the archive states");
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return DataProblem("more data than the archive states");
    default:
        return DataProblem("invalid deflate data");
    }
}

TMemberResult StreamMember(TZipArchive& archive, const TZipEntry& entry, const TFolderHandle& folder,
                           const std::string& leaf) {
    std::string error;
    std::unique_ptr<TZipArchive::TReader> reader = archive.OpenUnpacked(entry, error);
    if (!reader)
        return DataProblem(error);
    TOutputFile file(folder, leaf);
    if (file.Error() != 0)
        return WriteProblem(file.Error());

    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(StreamChunk);
    std::uint64_t total = 0;
    std::uint32_t crc = 0;
    for (;;) {
        std::int64_t got = reader->Read(chunk.get(), StreamChunk);
        if (got < 0)
            return DataProblem(reader->Error());
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        if (total > entry.Size)
            return DataProblem("more data than the archive states");
        crc = libdeflate_crc32(crc, chunk.get(), static_cast<std::size_t>(got));
        if (!file.Write(chunk.get(), static_cast<std::size_t>(got)))
            return WriteProblem(file.Error());
    }
    if (total != entry.Size)
        return DataProblem("less data than the archive states");
    if (crc != entry.Crc)
        return DataProblem("CRC mismatch");
    if (!file.Commit())
        return WriteProblem(file.Error());
    return std::nullopt;
}
