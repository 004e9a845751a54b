#include "wholegzip.h"

#include "uniquefd.h"

#include <libdeflate.h>

#include <unistd.h>

namespace {

constexpr std::size_t GzipTrailer = 8; // CRC-32 and the unpacked size modulo 2^32

bool ReadAllAt(int fd, unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = RetryOnEintr([&] { return pread(fd, data + done, size - done, static_cast<off_t>(done)); });
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

struct TDecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const noexcept {
        libdeflate_free_decompressor(decompressor);
    }
};

// The size a gzip file of `fileSize` bytes states it unpacks to, from its first two bytes and its
// last four, when it is one to unpack whole.
std::optional<std::size_t> StatedSize(std::uint64_t fileSize, const unsigned char* head, const unsigned char* trailer) {
    if (fileSize <= GzipTrailer || fileSize > WholeGzipPackedLimit || head[0] != 0x1f || head[1] != 0x8b)
        return std::nullopt;
    const std::size_t stated = static_cast<std::size_t>(trailer[0]) | static_cast<std::size_t>(trailer[1]) << 8 |
                               static_cast<std::size_t>(trailer[2]) << 16 | static_cast<std::size_t>(trailer[3]) << 24;
    if (stated == 0 || stated > WholeGzipLimit)
        return std::nullopt;
    return stated;
}

} // namespace

std::optional<std::size_t> WholeGzipSize(int fd, std::uint64_t fileSize) {
    unsigned char head[2], trailer[4];
    if (fileSize <= GzipTrailer || fileSize > WholeGzipPackedLimit ||
        RetryOnEintr([&] { return pread(fd, head, sizeof head, 0); }) != sizeof head ||
        RetryOnEintr([&] { return pread(fd, trailer, sizeof trailer, static_cast<off_t>(fileSize - 4)); }) !=
            sizeof trailer)
        return std::nullopt;
    return StatedSize(fileSize, head, trailer);
}

std::optional<TUnpackedImage> UnpackWholeGzip(int fd, std::uint64_t fileSize) {
    if (fileSize <= GzipTrailer || fileSize > WholeGzipPackedLimit)
        return std::nullopt;
    const std::size_t packedSize = static_cast<std::size_t>(fileSize);
    auto packed = std::make_unique_for_overwrite<unsigned char[]>(packedSize);
    if (!ReadAllAt(fd, packed.get(), packedSize))
        return std::nullopt;
    const std::optional<std::size_t> statedSize = StatedSize(fileSize, packed.get(), packed.get() + packedSize - 4);
    if (!statedSize)
        return std::nullopt;
    const std::size_t stated = *statedSize;
    std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        return std::nullopt;
    TUnpackedImage image{std::make_unique_for_overwrite<unsigned char[]>(stated), stated};
    std::size_t packedUsed = 0, unpacked = 0;
    // Exactly the stated size, from exactly the whole file: a second gzip member after the first, or
    // a size stated modulo 2^32, goes the streaming way.
    if (libdeflate_gzip_decompress_ex(decompressor.get(), packed.get(), packedSize, image.Bytes.get(), stated,
                                      &packedUsed, &unpacked) != LIBDEFLATE_SUCCESS ||
        packedUsed != packedSize || unpacked != stated)
        return std::nullopt;
    return image;
}
