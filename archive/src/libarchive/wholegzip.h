#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// A small gzip file unpacked in one go.
struct TUnpackedImage {
    std::unique_ptr<unsigned char[]> Bytes;
    std::size_t Size = 0;
};

// The most a gzip file may unpack to for UnpackWholeGzip, and the most it may be packed.
inline constexpr std::uint64_t WholeGzipLimit = 64u << 20;
inline constexpr std::uint64_t WholeGzipPackedLimit = 16u << 20;

// The open file, a single gzip member that states an unpacked size within WholeGzipLimit, unpacked
// whole by libdeflate: several times faster than zlib's streaming, which libarchive uses. Nothing
// when the file is anything else, larger, or does not unpack cleanly to exactly its stated size: it
// is then streamed, and a problem is found and told there.
std::optional<TUnpackedImage> UnpackWholeGzip(int fd, std::uint64_t fileSize);
// The size UnpackWholeGzip would unpack the file to, as its trailer states it; nothing when it would
// not try.
std::optional<std::size_t> WholeGzipSize(int fd, std::uint64_t fileSize);
