#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

// Reads `size` bytes of the archive file at `offset`; false when they are not all there.
using TReadAt = std::function<bool(std::uint64_t offset, void* data, std::size_t size)>;
// Asked before `bytes` of memory are taken for an archive's entries; false: they may not be. May be
// empty: they always may.
using TMemoryAsk = std::function<bool(std::uint64_t bytes)>;

// The archive file as the structure readers see it.
struct TArchiveBytes {
    TReadAt ReadAt;
    std::uint64_t Size = 0;
};

// Reads a stretch of the file through a window of its own, so that a walk that looks at every
// header, or at every byte, costs one read per window rather than one per look. Looks may go
// anywhere in the stretch, but going forward is what is cheap.
class TForwardReader {
public:
    // The most that one look may take: a central header with the longest name, extra and comment.
    static constexpr std::size_t MaxLook = 256u << 10;

    // Reads nothing outside [begin, end).
    TForwardReader(const TReadAt& readAt, std::uint64_t begin, std::uint64_t end);

    // The `size` bytes (at most MaxLook) at `offset`; empty when they are not all in the stretch
    // or cannot be read.
    std::span<const unsigned char> Look(std::uint64_t offset, std::size_t size);
    // Up to `size` bytes (at most MaxLook) at `offset`, fewer where the stretch ends; empty when
    // they cannot be read.
    std::span<const unsigned char> LookUpTo(std::uint64_t offset, std::size_t size);

    std::uint64_t End() const { return FEnd; }

private:
    const TReadAt& FReadAt;
    std::uint64_t FBegin;
    std::uint64_t FEnd;
    std::size_t FCapacity;
    std::unique_ptr<unsigned char[]> FWindow; // made at the first look
    std::uint64_t FStart = 0;                 // the file offset of the window's first byte
    std::size_t FFilled = 0;
};
